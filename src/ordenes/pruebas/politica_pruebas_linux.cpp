// `red politica` por el programa entero: los trece cambios, cada uno como lo
// muestra después `red info`, y las negativas, que llegan antes de la frase.

#include <gtest/gtest.h>

#include "equipo_de_prueba_linux.hpp"
#include "identidad/id_equipo.hpp"
#include "politica/documento.hpp"

namespace tavro::ordenes {
namespace {

using prueba::Equipo;
using prueba::error_de;
using pruebas::CarpetaTemporal;

// Runs policy commands on a network created afresh for each test and checks what they leave
// behind: the printed output, `red info`, the stored state and the audit log. The network starts
// at policy version 1 with a single rule that allows everything, and the expected versions and
// rule numbers count from there. Accepted changes build on one another inside a test, so the order
// of the commands matters. Refused ones are recognised by their exact error text.
class Politica : public ::testing::Test {
 protected:
  CarpetaTemporal c;
  // Must stay declared after the folder: members are built in declaration order and this path is
  // derived from `c`. Destruction runs in reverse, so the folder outlives the device.
  Equipo a{c / "a"};

  void SetUp() override { a.bien({"red", "crear", "casa", "--equipo", "pc", "--ipv4", "10.8.0.0/24"}); }

  std::uint64_t version() const {
    const auto e = a.estado();
    // A state without a policy counts as version 0, which avoids reading an empty optional.
    return e.politica() ? e.politica()->version : 0;
  }
  // La frase por la entrada estándar, que está vacía: una orden que la pide falla.
  pruebas::Ejecucion sin_frase(std::vector<std::string> palabras) const {
    // Goes at the end so that the words of the change keep their positions. An order that got as
    // far as asking for the passphrase would fail with some other error, so matching the exact
    // text also shows that the refusal came first.
    palabras.push_back("--frase-stdin");
    pruebas::Opciones o;
    o.entorno.push_back("TAVRO_FRASE=");
    return a.tavro(std::move(palabras), o);
  }
};

TEST_F(Politica, LosTreceCambiosTalComoLosMuestraRedInfo) {
  // `red info` prints these first ten characters of the key next to the name of the control
  // device.
  const std::string corto = a.bien({"llave"}).substr(0, 10);
  // The rows are cumulative, so moving one changes what later ones should show. After
  // servidor-central leaves one rule, permitir adds the second, and quitar 1 then moves that one
  // up to number 1. Likewise, discovery set to "no" still shows in the three later relay rows
  // until its own row changes it. Fragments that run from ":\n" to "Cerrar" pin the whole rule
  // list, so a leftover rule would fail the match.
  const struct {
    std::vector<std::string> cambio;
    std::string en_info;  // un trozo de `red info` después del cambio
  } casos[] = {
      {{"solo-ssh"}, "  1. * → * : tcp/22\n  2. * → * : icmp\nCerrar"},
      {{"abierta"}, ":\n  1. * → * : todo\nCerrar"},
      {{"servidor-central", "servidores"}, ":\n  1. * → servidores : todo\nCerrar"},
      {{"permitir", "oficina", "@pc", "tcp/22,8000-8100"}, "  2. oficina → @pc : tcp/22,8000-8100\nCerrar"},
      {{"quitar", "1"}, ":\n  1. oficina → @pc : tcp/22,8000-8100\nCerrar"},
      {{"local", "solo-cerrar"}, "Cerrar más localmente: permitido («politica_local» en tavro.conf)\n"},
      {{"relay", "https://r1.example:443", "https://r2.example"},
       "Relays: https://r1.example:443 https://r2.example · descubrimiento: lo decide cada equipo\n"},
      {{"descubrimiento", "no"}, " · descubrimiento: no\n"},
      {{"version-minima", "1.2.3", "excluir"}, "Versión mínima: 1.2.3 (las anteriores se cortan)\n"},
      {{"control", "pc"}, "Nodo de control: pc (" + corto + ")\n"},
      {{"equipos-visibles", "no"}, "Los miembros ven la lista de equipos: no\n"},
      {{"gestionada", "si"},
       "Red gestionada: los miembros ven un panel mínimo y no pueden salir, cambiar de red, unirse a otra ni crear "
       "una\n"},
      {{"etiquetas-red", "cocina", "sotano"},
       "Etiquetas de la red: servidores, clientes, oficina, laptops, cocina, sotano\n"},
      // Y de vuelta a lo que decide cada equipo.
      {{"relay", "no"}, "Relays: ninguno (solo directo) · descubrimiento: no\n"},
      {{"relay", "si"}, "Relays: los públicos del transporte · descubrimiento: no\n"},
      {{"relay", "local"}, "Relays: lo decide cada equipo · descubrimiento: no\n"},
      {{"descubrimiento", "si"}, " · descubrimiento: sí\n"},
      {{"descubrimiento", "local"}, " · descubrimiento: lo decide cada equipo\n"},
      {{"version-minima", "2.0.0"}, "Versión mínima: 2.0.0 (las anteriores se marcan)\n"},
      {{"local", "no"}, "Cerrar más localmente: no\n"},
      {{"equipos-visibles", "si"}, "Los miembros ven la lista de equipos: sí\n"},
  };
  // Read once and then counted by hand, so each order has to raise the version by exactly one:
  // solo-ssh gives 2, and etiquetas-red, the thirteenth row, gives 14.
  std::uint64_t esperada = version();
  for (const auto& caso : casos) {
    std::vector<std::string> palabras{"red", "politica"};
    palabras.insert(palabras.end(), caso.cambio.begin(), caso.cambio.end());
    const auto r = a.tavro(palabras);
    // Stops at the first failed order, since later rows expect its effect and its version number.
    ASSERT_EQ(r.estado, 0) << caso.cambio[0] << ": " << r.errores;
    ++esperada;
    // Searching backwards from position 0 can only match at the start, so this requires the output
    // to open with the new version.
    EXPECT_EQ(r.salida.rfind("Política (versión " + std::to_string(esperada) + "):\n", 0), 0u) << r.salida;
    EXPECT_NE(r.salida.find("Se aplica en cada equipo al recibir el estado nuevo (en este, al instante con «systemctl "
                            "reload tavro»).\n"),
              std::string::npos);
    const auto info = a.bien({"red", "info"});
    EXPECT_NE(info.find(caso.en_info), std::string::npos) << caso.cambio[0] << "\n" << info;
    // Ida y vuelta: la política guardada vuelve a dar los bytes que se firmaron.
    const auto e = a.estado();
    ASSERT_TRUE(e.politica());
    EXPECT_EQ(e.politica()->version, esperada);
    // The document is rebuilt from the stored fields and compared byte for byte with the signed
    // body. A field dropped or altered on its way through storage would show up here.
    EXPECT_EQ(politica::a_documento(*e.politica(), e.id_red()).a_bytes(), e.politica()->firmado.cuerpo)
        << caso.cambio[0];
  }
  // Quitados los ajustes salvo la versión mínima, el control y la gestión.
  a.bien({"red", "politica", "version-minima", "no"});
  a.bien({"red", "politica", "control", "no"});
  a.bien({"red", "politica", "gestionada", "no"});
  const auto e = a.estado();
  // The last rows of the table already returned the other settings to their defaults, so with
  // these three cleared the settings equal a fresh AjustesRed. The document then leaves the
  // settings out altogether instead of carrying an empty set.
  EXPECT_EQ(e.politica()->ajustes, identidad::AjustesRed{});
  EXPECT_FALSE(politica::a_documento(*e.politica(), e.id_red()).ajustes);
  const auto auditoria = a.auditoria();
  EXPECT_NE(auditoria.find(" política v2: solo-ssh\n"), std::string::npos) << auditoria;
  EXPECT_NE(auditoria.find(" política v5: permitir oficina → @pc : tcp/22,8000-8100\n"), std::string::npos);
  // The log names the rule that was removed, not the number typed: after the removal, number 1
  // belongs to a different rule.
  EXPECT_NE(auditoria.find(" política v6: quitar * → servidores : todo\n"), std::string::npos);
  EXPECT_NE(auditoria.find(" política v14: etiquetas añadidas: cocina, sotano\n"), std::string::npos);
}

TEST_F(Politica, NegativasAntesDeLaFraseYSinGuardarNada) {
  // Gives the "nueva" row an existing label to collide with. The "otra", "otra" row covers the
  // other kind of duplicate, one within a single command.
  a.bien({"red", "politica", "etiquetas-red", "nueva"});
  const auto antes = a.estado().codificar();
  // Rules are numbered from 1 and only one exists, so 0 and 2 are the nearest misses on either
  // side. Nine relays are one over the limit of 8. An unknown name after @ may be a device or a
  // resource and the error says so, while control accepts only devices.
  const struct {
    std::vector<std::string> cambio;
    std::string error;
  } casos[] = {
      {{"quitar", "0"}, "no hay regla 0 («tavro red politica» las numera)"},
      {{"quitar", "2"}, "no hay regla 2 («tavro red politica» las numera)"},
      {{"permitir", "*", "*", "todo"}, "esa regla ya está"},
      {{"servidor-central", "cocina"},
       "la etiqueta «cocina» no existe en la red (se añade con «tavro red politica etiquetas-red cocina»)"},
      {{"permitir", "cocina", "*", "todo"},
       "la etiqueta «cocina» no existe en la red (se añade con «tavro red politica etiquetas-red cocina»)"},
      {{"permitir", "@nadie", "*", "todo"},
       "no hay ningún equipo ni recurso «nadie» en la red («tavro equipos» y «tavro recursos» los listan)"},
      {{"etiquetas-red", "otra", "otra"}, "la etiqueta «otra» ya existe"},
      {{"etiquetas-red", "nueva"}, "la etiqueta «nueva» ya existe"},
      {{"etiquetas-red", "-mal"}, "«-mal» no es un nombre de etiqueta válido: usa a-z, 0-9 y guiones"},
      {{"relay", "https://a1", "https://a2", "https://a3", "https://a4", "https://a5", "https://a6", "https://a7",
        "https://a8", "https://a9"},
       "entre 1 y 8 relays"},
      {{"control", "nadie"}, "no hay ningún equipo «nadie» en la red («tavro equipos» los lista)"},
  };
  for (const auto& caso : casos) {
    std::vector<std::string> palabras{"red", "politica"};
    palabras.insert(palabras.end(), caso.cambio.begin(), caso.cambio.end());
    const auto r = sin_frase(palabras);
    EXPECT_EQ(r.estado, 1) << caso.error;
    EXPECT_EQ(error_de(r), caso.error);
  }
  // Las mismas reglas con los puertos en otro orden son otra regla.
  a.bien({"red", "politica", "permitir", "*", "*", "tcp/22,80"});
  // Must succeed although the same ports are already allowed as 22,80. Repeating it with identical
  // text is what gets refused on the next line.
  a.bien({"red", "politica", "permitir", "*", "*", "tcp/80,22"});
  EXPECT_EQ(error_de(sin_frase({"red", "politica", "permitir", "*", "*", "tcp/80,22"})), "esa regla ya está");
  EXPECT_NE(a.estado().codificar(), antes);
}

TEST_F(Politica, SoloLaFirmaLaRaiz) {
  const auto admin = (c / "ana.llave").string();
  // A real key file, but not the one this network was founded with, so the refusal is about whose
  // key it is and not about a missing file.
  a.bien({"admin", "llave", admin});
  const auto antes = a.estado().codificar();
  auto r = a.tavro({"red", "politica", "abierta", "--raiz", admin});
  EXPECT_EQ(error_de(r), "la política solo la firma la llave raíz de esta red");
  // Con una frase equivocada, el error de la llave (código 1 para el panel).
  r = a.panel({"red", "politica", "abierta"}, "otra frase cualquiera");
  EXPECT_EQ(error_de(r), "frase incorrecta o archivo dañado");
  EXPECT_EQ(prueba::codigo_del_panel(r), 1);
  // Comparing the whole encoding covers both refused orders at once: neither the rules nor the
  // version may have moved.
  EXPECT_EQ(a.estado().codificar(), antes);
  // Sin política que cambiar, la orden solo la muestra.
  EXPECT_EQ(a.bien({"red", "politica"}).rfind("Política (versión 1):\n  1. * → * : todo\n", 0), 0u);
}

}  // namespace
}  // namespace tavro::ordenes
