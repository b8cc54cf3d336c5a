// `red recurso`, `recursos` y `red rotar` por el programa entero.

#include <gtest/gtest.h>

#include "equipo_de_prueba_linux.hpp"
#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "llave/archivos.hpp"
#include "tavro/hex.hpp"

namespace tavro::ordenes {
namespace {

using prueba::Equipo;
using prueba::error_de;
using pruebas::CarpetaTemporal;

// Takes off one newline at most. The empty check comes first because back() on an empty string is
// undefined.
std::string sin_salto(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The result points into the state passed in, so callers keep that state in a named variable for
// as long as they use the pointer; passing a temporary would leave it dangling. Removed resources
// stay in the table with quitado set, which is why they are skipped: after a name is reused, the
// search must find the new record and not the old one.
const identidad::RecursoVigente* recurso(const identidad::EstadoRed& e, const std::string& nombre) {
  for (const auto& [_, r] : e.recursos())
    if (r.nombre == nombre && !r.quitado) return &r;
  return nullptr;
}

// Starts each test with a network where neither «pc» nor «movil» has an IPv4: the first test needs
// «pc» to be refused as a gateway, and «movil» to be named as a device that can't reach resources.
class Recursos : public ::testing::Test {
 protected:
  CarpetaTemporal c;
  Equipo a{c / "a"};

  void SetUp() override {
    a.bien({"red", "crear", "casa", "--equipo", "pc", "--ipv4", "10.8.0.0/24"});
    // The id comes from a fixed seed (9 followed by zeros), so «movil» exists as a member without
    // a second program folder having to create a key.
    a.bien({"red", "emitir", std::string(identidad::id_completo(identidad::publica_de_semilla(
                                 std::array<std::uint8_t, 32>{9}))),
            "--nombre", "movil", "--salida", (c / "movil.tavro").string()});
  }
};

TEST_F(Recursos, DeclararActualizarYQuitar) {
  // La pasarela necesita IPv4 de Tavro.
  EXPECT_EQ(error_de(a.tavro({"red", "recurso", "impresora", "192.168.1.20", "--via", "pc"})),
            "la pasarela «pc» no tiene IPv4 de Tavro, y los recursos se alcanzan vía IPv4: dásela con «tavro admin "
            "ipv4 pc auto»");
  a.bien({"admin", "ipv4", "pc", "auto"});
  auto r = a.tavro({"red", "recurso", "impresora", "192.168.1.20", "--via", "pc", "--etiquetas", "oficina"});
  ASSERT_EQ(r.estado, 0) << r.errores;
  EXPECT_EQ(r.salida,
            "✓ recurso «impresora» 10.8.0.2 → 192.168.1.20 vía IPv4 por «pc» etiquetas=oficina\n"
            "  Se llega vía IPv4: no lo alcanzan los equipos sin IPv4 de Tavro (movil).\n"
            "  Para que alguien llegue, permítelo en la política: «tavro red politica permitir DESDE @NOMBRE "
            "SERVICIO».\n");
  // Kept in its own variable because rec points into it. The id and serie are copied out so that
  // they can be compared with the states read later.
  const auto primero = a.estado();
  const auto* rec = recurso(primero, "impresora");
  ASSERT_NE(rec, nullptr);
  const auto id = rec->id;
  const auto serie = rec->serie;
  ASSERT_EQ(primero.recursos_vigentes(identidad::ahora_unix()).size(), 1u);

  // El mismo nombre actualiza el mismo recurso, con su id y su dirección.
  a.bien({"red", "recurso", "impresora", "192.168.1.21", "--via", "pc"});
  const auto segundo = a.estado();
  rec = recurso(segundo, "impresora");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->id, id);
  EXPECT_EQ(rec->ipv4, 0x0a080002u);
  EXPECT_EQ(rec->direccion, 0xc0a80115u);
  // An update must raise the serie while the id stays the same.
  EXPECT_GT(rec->serie, serie);

  // Un recurso no va en «desde».
  EXPECT_EQ(error_de(a.tavro({"red", "politica", "permitir", "@impresora", "*", "todo"})),
            "un recurso no inicia conexiones por la red: solo puede ir en «hacia»");
  // As a destination the same resource is accepted, so the refusal above depends on the side of
  // the rule and not on the name.
  a.bien({"red", "politica", "permitir", "oficina", "@impresora", "tcp/631"});

  EXPECT_EQ(a.bien({"red", "recurso", "quitar", "impresora"}), "✓ recurso «impresora» quitado\n");
  const auto quitado = a.estado();
  // The record is still stored, but recursos_vigentes must no longer return it.
  EXPECT_TRUE(quitado.recursos_vigentes(identidad::ahora_unix()).empty());
  // Quitado, su id sigue siendo de un recurso: tampoco va en «desde». (Un id
  // al azar solo se lee como id de equipo cuando es un punto de la curva; si
  // no, no nombra a nadie.)
  const std::string hex = a_hex(id);
  EXPECT_EQ(error_de(a.tavro({"red", "politica", "permitir", "@" + hex, "*", "todo"})),
            identidad::analizar_id_equipo(hex)
                ? "un recurso no inicia conexiones por la red: solo puede ir en «hacia»"
                : "no hay ningún equipo ni recurso «" + hex +
                      "» en la red («tavro equipos» y «tavro recursos» los listan)");
  // Removing it twice is an error, not a silent success. The panel route must give the same text
  // plus the code 4.
  auto p = a.panel({"red", "recurso", "quitar", "impresora"});
  EXPECT_EQ(error_de(p), "no hay ningún recurso «impresora» («tavro recursos» los lista)");
  EXPECT_EQ(prueba::codigo_del_panel(p), 4);
  // Otra vez el nombre: un recurso nuevo, con otra id y la primera IPv4 libre
  // (la del quitado sigue tomada).
  a.bien({"red", "recurso", "impresora", "192.168.1.20", "--via", "pc"});
  const auto nuevo = a.estado();
  rec = recurso(nuevo, "impresora");
  ASSERT_NE(rec, nullptr);
  EXPECT_NE(rec->id, id);
  EXPECT_EQ(rec->ipv4, 0x0a080003u);
  const auto auditoria = a.auditoria();
  EXPECT_NE(auditoria.find(" recurso «impresora» 10.8.0.2 → 192.168.1.20 vía IPv4 por «pc» etiquetas=oficina\n"),
            std::string::npos);
  EXPECT_NE(auditoria.find(" recurso «impresora» quitado\n"), std::string::npos);
}

TEST_F(Recursos, NegativasAntesDeLaFrase) {
  // Without an IPv4 on «pc», the cases that go through it could stop at the gateway error instead
  // of the one they are meant to show.
  a.bien({"admin", "ipv4", "pc", "auto"});
  const auto antes = a.estado().codificar();
  // Some rows also fix the order of the checks: «192.168.1» comes without --via, yet the address
  // error is the one expected.
  const struct {
    std::vector<std::string> palabras;
    std::string error;
  } casos[] = {
      {{"red", "recurso", "impresora"},
       "uso: tavro red recurso NOMBRE IPV4 --via EQUIPO [--etiquetas A,B] | tavro red recurso quitar NOMBRE"},
      {{"red", "recurso", "impresora", "192.168.1"}, "la dirección real debe ser una IPv4"},
      {{"red", "recurso", "Impresora", "192.168.1.2", "--via", "pc"},
       "nombre inválido: letras minúsculas, números y guiones"},
      {{"red", "recurso", "impresora", "127.0.0.1", "--via", "pc"}, "127.0.0.1 no puede ser la dirección de un aparato"},
      {{"red", "recurso", "impresora", "239.1.2.3", "--via", "pc"}, "239.1.2.3 no puede ser la dirección de un aparato"},
      {{"red", "recurso", "impresora", "10.8.0.50", "--via", "pc"},
       "10.8.0.50 está dentro del rango de Tavro: usa la dirección del aparato en la red local de la pasarela"},
      {{"red", "recurso", "movil", "192.168.1.2", "--via", "pc"},
       "ya hay un equipo «movil»: los recursos y los equipos comparten nombres"},
      {{"red", "recurso", "impresora", "192.168.1.2"}, "falta --via EQUIPO: el equipo a través del que se llega"},
      {{"red", "recurso", "impresora", "192.168.1.2", "--via", "nadie"},
       "no hay ningún equipo «nadie» en la red («tavro equipos» los lista)"},
      {{"red", "recurso", "impresora", "192.168.1.2", "--via", "pc", "--etiquetas", "cocina"},
       "la etiqueta «cocina» no existe en la red (se añade con «tavro red politica etiquetas-red cocina»)"},
  };
  for (const auto& caso : casos) {
    std::vector<std::string> palabras = caso.palabras;
    // The passphrase is to be read from standard input, but no input is set in the options. A
    // check moved behind the passphrase step could therefore end in another error than the one
    // expected here.
    palabras.push_back("--frase-stdin");
    pruebas::Opciones o;
    o.entorno.push_back("TAVRO_FRASE=");
    EXPECT_EQ(error_de(a.tavro(palabras, o)), caso.error);
  }
  // One comparison after the loop covers all the cases: the encoded state must be byte for byte
  // what it was before the first.
  EXPECT_EQ(a.estado().codificar(), antes);
}

TEST_F(Recursos, ListarSinServicioFallaConElErrorDelCliente) {
  const auto r = a.tavro({"recursos"});
  EXPECT_EQ(r.estado, 1);
  // rfind(..., 0) == 0 means «starts with». Only the part up to the socket path is fixed; what
  // follows it is left open.
  EXPECT_EQ(error_de(r).rfind("no se pudo hablar con el servicio en " + (a.carpeta() / "tavro.sock").string(), 0),
            0u)
      << r.errores;
}

// Tres equipos: pc (la raíz), portatil y movil. La rotación deja fuera a
// portatil; movil, al importarla, tiene la red nueva con él dentro.
class Rotacion : public ::testing::Test {
 protected:
  CarpetaTemporal c;
  // Each device has its own folder, so the state of one reaches another only through the exported
  // or emitted files.
  Equipo a{c / "a"}, b{c / "b"}, m{c / "m"};
  std::string id_portatil, id_movil;

  void SetUp() override {
    a.bien({"red", "crear", "casa", "--equipo", "pc", "--ipv4", "10.8.0.0/24"});
    // The ids must exist before «pc» can certify them, so the keys are created first on each
    // device.
    id_portatil = sin_salto(b.bien({"llave"}));
    id_movil = sin_salto(m.bien({"llave"}));
    a.bien({"red", "emitir", id_portatil, "--nombre", "portatil", "--salida", (c / "p.tavro").string()});
    // «movil» gets an address and a label so that the rotation test has something to compare
    // between the old and the new network.
    a.bien({"red", "emitir", id_movil, "--nombre", "movil", "--ipv4", "auto", "--etiquetas", "laptops", "--salida",
            (c / "m.tavro").string()});
    // Both devices import the file emitted last, when «portatil» and «movil» had both been
    // certified.
    b.bien({"red", "importar", (c / "m.tavro").string()});
    m.bien({"red", "importar", (c / "m.tavro").string()});
  }
};

TEST_F(Rotacion, ExcluirDejaFueraAlEquipoYQuienLaImportaPasaALaNueva) {
  // Read before the rotation, to serve as the reference for the expiry, address, labels, id and
  // document compared below.
  const auto vieja = a.estado();
  // Gives the old network an administrator; otherwise finding no admins in the new one would prove
  // nothing.
  a.bien({"admin", "delegar", id_portatil, "--nombre", "ana"});
  // The list is deliberately untidy. Split at the comma it gives « portatil » and an empty piece;
  // the name must be found without its spaces and the empty piece must not count as an unknown
  // device.
  const auto r = a.tavro({"red", "rotar", "--excluir", " portatil ,", "--si"});
  ASSERT_EQ(r.estado, 0) << r.errores;
  const auto raiz = a.red("casa") / "raiz.llave";
  // With --si there is no confirmation question, so the whole error output is the two passphrase
  // prompts, current key first.
  EXPECT_EQ(r.errores, "Frase de la llave raíz ACTUAL:\nFrase para la llave raíz NUEVA:\n");
  const auto rotada = a.estado();
  ASSERT_TRUE(rotada.rotada());
  // A reference into rotada, which must stay alive until the end of the test.
  const auto& nueva = *rotada.rotada()->nueva;
  // One instant for all the lookups, so that no certificate is judged valid in one network and
  // expired in the other because the clock moved.
  const auto t = identidad::ahora_unix();
  EXPECT_EQ(nueva.miembro_vigente(*identidad::analizar_id_equipo(id_portatil), t), nullptr);
  const auto* movil = nueva.miembro_vigente(*identidad::analizar_id_equipo(id_movil), t);
  ASSERT_NE(movil, nullptr);
  const auto* antes = vieja.miembro_vigente(*identidad::analizar_id_equipo(id_movil), t);
  EXPECT_EQ(movil->caduca, antes->caduca);
  EXPECT_EQ(movil->ipv4, antes->ipv4);
  EXPECT_EQ(movil->etiquetas, antes->etiquetas);
  EXPECT_TRUE(nueva.admins().empty());
  EXPECT_NE(nueva.id_red(), vieja.id_red());
  // The policy counts again from version 1, while the name and the IPv4 range are carried over.
  EXPECT_EQ(nueva.politica()->version, 1u);
  EXPECT_EQ(nueva.documento()->nombre, "casa");
  EXPECT_EQ(nueva.documento()->ipv4, vieja.documento()->ipv4);
  // La lista sale en el orden de la tabla de miembros (por llave).
  EXPECT_NE(r.salida.find("La red nueva tendrá 2 equipo(s):\n"), std::string::npos) << r.salida;
  EXPECT_EQ(r.salida.find("portatil"), std::string::npos);
  EXPECT_NE(r.salida.find("✓ Red rotada. Raíz nueva en " + raiz.string() + "; id nuevo " + a_hex(nueva.id_red()) +
                          ".\n"),
            std::string::npos);
  EXPECT_NE(r.salida.find("  Haz un respaldo de la raíz nueva: tavro red respaldo --raiz " + raiz.string() + "\n"),
            std::string::npos);
  // La raíz nueva reemplazó a la vieja y no queda «raiz.nueva».
  const auto semilla = llave::descifrar_llave(raiz, identidad::como_bytes(prueba::FRASE));
  // Stops the test here if decryption failed, because the next check reads the seed's bytes.
  ASSERT_TRUE(semilla.ok());
  // Comparing public keys shows which root the file holds: the seed decrypted from raiz.llave must
  // produce the new network's root.
  EXPECT_EQ(identidad::publica_de_semilla(std::span<const std::uint8_t, 32>(semilla->data(), 32)), nueva.raiz());
  EXPECT_FALSE(std::filesystem::exists(a.red("casa") / "raiz.nueva"));
  EXPECT_NE(a.auditoria().find(" red rotada: raíz nueva " + a_hex(nueva.raiz()) + " con 2 equipo(s)\n"),
            std::string::npos);

  // movil importa la rotación: su red guardada queda rotada hacia la nueva,
  // donde sigue siendo movil; red info lo avisa.
  a.bien({"red", "exportar", "--salida", (c / "rotada.tavro").string()});
  // The file was exported by «pc» after rotating, so importing it brings both the old network's
  // end and the new network.
  m.bien({"red", "importar", (c / "rotada.tavro").string()});
  const auto em = m.estado();
  ASSERT_TRUE(em.rotada());
  EXPECT_EQ(em.rotada()->nueva->raiz(), nueva.raiz());
  EXPECT_NE(em.rotada()->nueva->miembro_vigente(*identidad::analizar_id_equipo(id_movil), t), nullptr);
  EXPECT_NE(m.bien({"red", "info"}).find("\nESTA RED ROTÓ: el servicio se cambia a la red nueva al arrancar.\n"),
            std::string::npos);
}

// Una red que cerró su rotación ya no toma declaraciones. Toda orden que
// firmaría una falla con el mismo texto, antes de pedir la frase, y no
// escribe nada: ni el estado, ni la auditoría, ni un archivo de salida.
TEST_F(Rotacion, UnaRedRotadaNoAdmiteCambios) {
  // Once «pc» has rotated and exported, the import leaves «movil» with the rotated network too.
  // «portatil» never imports it, which is why no case below uses b.
  a.bien({"red", "rotar", "--si"});
  a.bien({"red", "exportar", "--salida", (c / "rotada.tavro").string()});
  m.bien({"red", "importar", (c / "rotada.tavro").string()});
  const std::string reemplazada =
      "la red «casa» la reemplazó su rotación: ya no admite cambios (el servicio se cambia a la red nueva al "
      "arrancar; haz el cambio en ella)";
  // An id that belongs to no member, so the emission can't be refused as a duplicate.
  const std::string otro = std::string(identidad::id_completo(identidad::publica_de_semilla(
      std::array<std::uint8_t, 32>{7})));
  struct Caso {
    const Equipo* equipo;
    std::vector<std::string> orden;
  };
  const Caso casos[] = {
      {&a, {"revocar", "portatil", "--si"}},
      {&a, {"revocar", id_portatil, "--si"}},
      {&a, {"admin", "renombrar", "movil", "tele"}},
      {&a, {"admin", "etiquetas", "movil", ""}},
      {&a, {"admin", "ipv4", "portatil", "auto"}},
      {&a, {"admin", "delegar", id_portatil, "--nombre", "ana"}},
      {&a, {"red", "emitir", otro, "--nombre", "tele", "--salida", (c / "tele.tavro").string()}},
      {&a, {"red", "dominio", "casa.home.arpa"}},
      {&a, {"red", "politica", "gestionada", "si"}},
      {&a, {"red", "recurso", "impresora", "192.168.1.20", "--via", "movil"}},
      {&a, {"red", "rotar", "--si"}},
      {&m, {"salir", "--si"}},
  };
  for (const auto& caso : casos) {
    // Reads two words, so every case needs at least two.
    SCOPED_TRACE(caso.orden[0] + " " + caso.orden[1]);
    const Equipo& e = *caso.equipo;
    // Taken again for each case and compared after it, so a write is blamed on the order that made
    // it.
    const auto antes = e.estado().codificar();
    const auto auditoria = e.auditoria();
    const auto r = e.tavro(caso.orden);
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.salida, "");
    // The comparison is exact: a passphrase prompt or a confirmation question before the refusal
    // would also make it fail.
    EXPECT_EQ(r.errores, "error: " + reemplazada + "\n");
    EXPECT_EQ(e.estado().codificar(), antes);
    EXPECT_EQ(e.auditoria(), auditoria);
  }
  EXPECT_FALSE(std::filesystem::exists(c / "tele.tavro"));
  // Lo que solo lee, y juntar otra vez el estado exportado, siguen valiendo.
  EXPECT_NE(a.bien({"red", "info"}).find("\nESTA RED ROTÓ: "), std::string::npos);
  // Importing the same file a second time must be harmless.
  m.bien({"red", "importar", (c / "rotada.tavro").string()});
}

TEST_F(Rotacion, NegativasSinRastro) {
  const auto antes = a.estado().codificar();
  // Spares no one: all three members are excluded, so the rotation must stop.
  EXPECT_EQ(error_de(a.tavro({"red", "rotar", "--excluir", "pc,portatil,movil", "--si"})),
            "no queda ningún equipo en la red nueva");
  EXPECT_EQ(error_de(a.tavro({"red", "rotar", "--excluir", "nadie", "--si"})),
            "no hay ningún equipo «nadie» en la red («tavro equipos» los lista)");
  EXPECT_EQ(error_de(a.tavro({"red", "rotar", "x"})), "sobran argumentos");
  pruebas::Opciones no;
  no.entrada = "no\n";
  // The answer arrives through standard input and is not echoed, so the error follows the question
  // on the same line.
  EXPECT_EQ(a.tavro({"red", "rotar"}, no).errores,
            "¿Rotar la red? La vieja deja de valer para todos [s/N] error: cancelado\n");
  // Una «raiz.nueva» que quedó de otra vez: falla tras las dos frases.
  pruebas::escribir_archivo(a.red("casa") / "raiz.nueva", "x");
  const auto r = a.tavro({"red", "rotar", "--si"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_EQ(error_de(r).rfind("¿quedó " + (a.red("casa") / "raiz.nueva").string() +
                                  " de una rotación anterior? Revísalo antes de borrarlo: ",
                              0),
            0u)
      << r.errores;
  // Covers every refusal above, including the one that came after both passphrases.
  EXPECT_EQ(a.estado().codificar(), antes);
  // Con --nueva, la raíz vieja se queda donde estaba.
  std::filesystem::remove(a.red("casa") / "raiz.nueva");
  // Compared as encrypted bytes, so even writing the same key again under a new encryption would
  // probably show.
  const auto vieja = pruebas::leer_todo(a.red("casa") / "raiz.llave");
  a.bien({"red", "rotar", "--si", "--nueva", (c / "nueva.llave").string()});
  EXPECT_EQ(pruebas::leer_todo(a.red("casa") / "raiz.llave"), vieja);
  // The new root must be at the path given, as a regular file.
  EXPECT_TRUE(llave::es_archivo_normal(c / "nueva.llave"));
}

}  // namespace
}  // namespace tavro::ordenes
