// Las operaciones que comparten las órdenes administrativas.

#include <gtest/gtest.h>

#include "identidad/id_equipo.hpp"
#include "ordenes/ayudantes.hpp"
#include "ordenes/politica.hpp"
#include "red_viva.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::ordenes {
namespace {

using prueba::RedViva;

// A name is tried against the members, while a full id resolves by itself: the second lookup
// returns a key that was never enrolled. The upper-case form is neither a valid name nor an
// accepted id, so it ends in the not-found error, which maps to exit code 4.
TEST(BuscarEquipo, PorNombreOPorIdYSiNoCodigo4) {
  RedViva red;
  const auto portatil = red.alta("portatil", 2);
  const auto ajeno = prueba::llave(9);  // ningún miembro lo tiene
  const std::string hex = identidad::id_completo(ajeno);
  std::string mayusculas = hex;
  // std::toupper takes an int that must fit in unsigned char, hence the inner cast. The later
  // refusal depends on the id holding at least one letter, since digits alone would leave the
  // string unchanged and the lookup would succeed.
  for (auto& c : mayusculas) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  auto r = buscar_equipo(red.estado, "portatil");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, portatil);
  r = buscar_equipo(red.estado, hex);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, ajeno);
  r = buscar_equipo(red.estado, mayusculas);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "no hay ningún equipo «" + mayusculas + "» en la red («tavro equipos» los lista)");
  EXPECT_EQ(estado_de_salida(r.error(), true), 4u);
}

// Pins the order of the two lookups. The text can be read both ways, and the enrolled key differs
// from whatever the letters would decode to, so trying the id first would break the last
// assertion.
TEST(BuscarEquipo, UnNombreQueTambienEsIdSeResuelvePorNombre) {
  RedViva red;
  // 52 letras de base32 que también son un nombre válido.
  const std::string nombre = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  const auto equipo = red.alta(nombre, 3);
  const auto r = buscar_equipo(red.estado, nombre);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, equipo);
}

// Each written side of a rule becomes its resolved form: the wildcard passes straight through, a
// tag turns into its catalogue number and a device name turns into its key.
TEST(BuscarEquipoORecurso, LadosDeUnaRegla) {
  RedViva red;
  const auto portatil = red.alta("portatil", 2);
  const auto catalogo = catalogo_por_omision();
  auto r = buscar_equipo_o_recurso(red.estado, catalogo, proto::ExtremoEscrito::todos());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, proto::Extremo::todos());
  r = buscar_equipo_o_recurso(red.estado, catalogo, proto::ExtremoEscrito::etiqueta("oficina"));
  ASSERT_TRUE(r.ok());
  // The resolved side keeps the number and not the text: "oficina" has id 3 in the default
  // catalogue.
  EXPECT_EQ(*r, proto::Extremo::de_etiqueta(3));
  r = buscar_equipo_o_recurso(red.estado, catalogo, proto::ExtremoEscrito::equipo("portatil"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, proto::Extremo::de_equipo(portatil));
  r = buscar_equipo_o_recurso(red.estado, catalogo, proto::ExtremoEscrito::etiqueta("cocina"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(),
            "la etiqueta «cocina» no existe en la red (se añade con «tavro red politica etiquetas-red cocina»)");
  // An unknown tag and an unknown device are both failures, but only the device carries code 4.
  // With the same second argument the tag error yields 0, so callers can tell the two apart.
  EXPECT_EQ(estado_de_salida(r.error(), true), 0u);
  r = buscar_equipo_o_recurso(red.estado, catalogo, proto::ExtremoEscrito::equipo("nadie"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(estado_de_salida(r.error(), true), 4u);
}

// Surrounding blanks and the line ending are dropped before comparing, so "  sí \r\n" counts as
// "sí". Case is not folded: "S" cancels, as do an empty line and the end of input.
TEST(Confirmar, SoloSiSiOSiConAcento) {
  struct Caso {
    std::optional<std::string> linea;  // nada: fin de la entrada
    bool sigue;
  };
  const Caso casos[] = {{"s\n", true},     {"si\n", true},     {"  sí \r\n", true}, {"S\n", false},
                        {"yes\n", false},  {"\n", false},      {std::nullopt, false}, {"no\n", false}};
  for (const auto& c : casos) {
    // The explicit return type turns the optional into a successful Resultado. An empty optional
    // therefore means that reading worked and met the end of input, which is a different outcome
    // from a read error.
    const auto r = confirmar_con("¿Seguro?", false, [&]() -> Resultado<std::optional<std::string>> { return c.linea; });
    EXPECT_EQ(r.ok(), c.sigue) << c.linea.value_or("(fin)");
    if (!r.ok()) {
      EXPECT_EQ(r.error().texto(), "cancelado");
    }
  }
  bool leida = false;
  // The reader would answer "no", so calling it would show up twice: as a cancelled result and as
  // the flag being set.
  EXPECT_TRUE(confirmar_con("¿Seguro?", true, [&]() -> Resultado<std::optional<std::string>> {
                leida = true;
                return std::optional<std::string>("no\n");
              }).ok());
  EXPECT_FALSE(leida);  // con --si no se pregunta
  // A failed read must reach the caller with its own error. Reporting it as "cancelado" would make
  // an input fault look like the user's decision.
  const auto fallo = confirmar_con("¿Seguro?", false, []() -> Resultado<std::optional<std::string>> {
    return Error::de_errno(5);
  });
  ASSERT_FALSE(fallo.ok());
  EXPECT_NE(fallo.error().texto(), "cancelado");
}

// The result has two layers: the outer Resultado says whether the request could be met, and the
// inner optional says whether the device ends up with an address at all.
TEST(AsignarIpv4, AutoFijaYNinguna) {
  RedViva red;
  const auto t = identidad::ahora_unix();
  const auto uno = red.alta("uno", 2, 0x0a080005);  // 10.8.0.5
  const auto dos = prueba::llave(3);
  using Tipo = proto::Ipv4DeEquipo::Tipo;
  // Auto para quien ya tiene una: la suya, aunque haya más bajas libres.
  auto r = asignar_ipv4(red.estado, uno, {Tipo::Auto, 0}, t);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 0x0a080005u);
  // Fija igual a la propia: vale; la de otro: no.
  r = asignar_ipv4(red.estado, uno, {Tipo::Fija, 0x0a080005}, t);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 0x0a080005u);
  // The same fixed address that was accepted for its holder is refused for another key, and the
  // error names the member that has it.
  r = asignar_ipv4(red.estado, dos, {Tipo::Fija, 0x0a080005}, t);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "la IPv4 10.8.0.5 ya la tiene «uno»");
  // A key that is not enrolled yet can still be given an address. The exact value is left open; it
  // only has to avoid the one already held.
  r = asignar_ipv4(red.estado, dos, {Tipo::Auto, 0}, t);
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r->has_value());
  EXPECT_NE(**r, 0x0a080005u);
  // Asking for no address is a success with an empty optional, not an error.
  r = asignar_ipv4(red.estado, dos, {Tipo::Ninguna, 0}, t);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
}

// The root key gets a fixed label. A key with no known name behind it falls back to its short id,
// so there is text to show for it too.
TEST(NombreDeEmisor, RaizAdminOIdCorto) {
  RedViva red;
  EXPECT_EQ(nombre_de_emisor(red.estado, red.estado.raiz()), "la raíz");
  const auto otro = prueba::llave(7);
  EXPECT_EQ(nombre_de_emisor(red.estado, otro), id_corto(otro));
}

// Signing also applies the declaration to the state passed in: the key enters the revoked set and
// stops being a current member at once, with no reload in between.
TEST(FirmarRevocacion, LaRaizRevocaYElEstadoLoRefleja) {
  RedViva red;
  const auto uno = red.alta("uno", 2);
  ASSERT_TRUE(firmar_revocacion(red.estado, uno, red.semilla_raiz).ok());
  EXPECT_TRUE(red.estado.revocados().contains(uno));
  EXPECT_EQ(red.estado.miembro_vigente(uno, identidad::ahora_unix()), nullptr);
  // Quien no es la raíz ni administrador no puede.
  const auto dos = red.alta("dos", 3);
  const auto r = firmar_revocacion(red.estado, dos, prueba::semilla(9));
  ASSERT_FALSE(r.ok());
  // rfind with position 0 only matches at the start, so this is a prefix check. The underlying
  // reason that follows the colon is deliberately not compared.
  EXPECT_EQ(r.error().texto().rfind("la revocación no es válida (¿tienes permiso sobre ese equipo?): ", 0), 0u);
  EXPECT_FALSE(red.estado.revocados().contains(dos));
}

TEST(MostrarPolitica, SinPoliticaYPoliticaMinima) {
  RedViva red;
  EXPECT_EQ(texto_de_politica(red.estado, identidad::ahora_unix()),
            "Sin política: ningún equipo acepta conexiones entrantes de la red.\n");
  proto::Politica p;
  // The declaration has to carry the id of this network, and the fixture's id is only known at run
  // time, so it is copied in before signing.
  p.id_red.assign(red.estado.id_red().begin(), red.estado.id_red().end());
  p.version = 2;
  // The policy takes the real route: encoded, signed with the root seed and applied to the state,
  // so the text below is built from an accepted declaration.
  ASSERT_TRUE(red.estado
                  .aplicar_declaracion(identidad::firmar_declaracion(identidad::TipoDeclaracion::politica, p.a_bytes(),
                                                                     red.semilla_raiz),
                                       identidad::ahora_unix())
                  .ok());
  // With no settings given, the text still has a line for each of them, so the defaults are
  // visible: relays and discovery are left to each device, and members can see the device list.
  EXPECT_EQ(texto_de_politica(red.estado, identidad::ahora_unix()),
            "Política (versión 2):\n"
            "  (sin reglas: nada entrante)\n"
            "Cerrar más localmente: no\n"
            "Relays: lo decide cada equipo · descubrimiento: lo decide cada equipo\n"
            "Los miembros ven la lista de equipos: sí\n"
            "Etiquetas de la red: ninguna\n");
}

TEST(TextoDeRegla, LadosConNombre) {
  RedViva red;
  const auto uno = red.alta("uno", 2);
  const auto catalogo = catalogo_por_omision();
  const proto::ReglaAcceso regla{proto::Extremo::de_etiqueta(3), proto::Extremo::de_equipo(uno),
                                 *proto::ServicioRegla::analizar("tcp/22")};
  EXPECT_EQ(texto_de_regla(regla, catalogo, red.estado, identidad::ahora_unix()), "oficina → @uno : tcp/22");
  // Neither side has a name here: tag 99 is not in the catalogue and key 8 is not a member. The
  // text falls back to the number and to the first 12 characters of the id instead of failing.
  const proto::ReglaAcceso otra{proto::Extremo::de_etiqueta(99), proto::Extremo::de_equipo(prueba::llave(8)),
                                proto::ServicioRegla::todo()};
  EXPECT_EQ(texto_de_regla(otra, catalogo, red.estado, identidad::ahora_unix()),
            "#99 → @" + identidad::id_completo(prueba::llave(8)).substr(0, 12) + " : todo");
}

}  // namespace
}  // namespace tavro::ordenes
