// Las reglas como frase y como orden, los nombres de los servicios, los
// lados y las palabras de una delegación.
#include <gtest/gtest.h>

#include "apoyo.hpp"
#include "paginas/piezas.hpp"
#include "paginas/textos_de_reglas.hpp"

namespace panel {
namespace {

using namespace prueba;
using proto::RangoPuertos;
using proto::ServicioRegla;

// Each pair is a range with both ends included, so {22, 22} is a single port. An empty list stands
// for the whole protocol.
ServicioRegla tcp(std::vector<RangoPuertos> r) { return ServicioRegla::tcp(std::move(r)); }
ServicioRegla udp(std::vector<RangoPuertos> r) { return ServicioRegla::udp(std::move(r)); }

TEST(TextoDeServicio, PlantillasYProtocolos) {
  struct Caso {
    ServicioRegla servicio;
    const char* texto;
  };
  // A service gets a template name only when the protocol and the full list of ranges match. UDP
  // 22 is therefore not SSH, and 22 together with 80 is listed as plain ports. A range with equal
  // ends is written as one number, others with a dash.
  const Caso casos[] = {
      {ServicioRegla::todo(), "Todo"},
      {ServicioRegla::icmp(), "Ping"},
      {tcp({{22, 22}}), "SSH (22)"},
      {tcp({{3389, 3389}}), "Escritorio remoto (3389)"},
      {tcp({{445, 445}}), "Archivos compartidos (445)"},
      {tcp({{80, 80}, {443, 443}}), "Web (80 y 443)"},
      // Las plantillas se comparan rango a rango y en orden.
      {tcp({{443, 443}, {80, 80}}), "TCP 443, 80"},
      {tcp({{22, 22}, {80, 80}}), "TCP 22, 80"},
      {tcp({{8000, 8100}, {8080, 8080}}), "TCP 8000-8100, 8080"},
      {udp({{22, 22}}), "UDP 22"},
      {udp({}), "todo UDP"},
      {tcp({}), "todo TCP"},
  };
  for (const auto& c : casos) EXPECT_EQ(texto_de_servicio(c.servicio), c.texto) << c.servicio.fmt();
}

TEST(Plantillas, EtiquetasYServicios) {
  const char* etiquetas[] = {"Todo", "Ping", "SSH (22)", "Escritorio remoto (3389)", "Archivos compartidos (445)",
                             "Web (80 y 443)", "Otro puerto…"};
  // The loop indexes etiquetas up to NUM_PLANTILLAS, so a new template needs its label added to
  // the array in the same position.
  for (std::uint8_t p = 0; p < NUM_PLANTILLAS; ++p) EXPECT_EQ(etiqueta_de_plantilla(p), etiquetas[p]);
  EXPECT_FALSE(servicio_de_plantilla(6)) << "«Otro puerto…» no tiene servicio propio";
  // Numbers past the last template fall back to the whole service, which is different from
  // template 6, where the result is empty.
  EXPECT_EQ(servicio_de_plantilla(7), ServicioRegla::todo());
  EXPECT_EQ(servicio_de_plantilla(255), ServicioRegla::todo());
  EXPECT_EQ(servicio_de_plantilla(5), tcp({{80, 80}, {443, 443}}));
}

// A small network whose names the rules can resolve: tags 3 and 4 are in the catalogue, and the
// key made from 50 belongs to "nas". It carries no policy document, which the test for the missing
// document depends on.
proto::RespuestaApi red_de_prueba() {
  proto::RespuestaApi r;
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  r.catalogo = {{3, "oficina"}, {4, "servidores"}};
  r.equipos = {equipo_de("pc1", 1, {3}), equipo_de("nas", 50, {4})};
  return r;
}

TEST(ReglasMostradas, FrasesFormasYReglasQueNoSeEntienden) {
  proto::RespuestaApi r = red_de_prueba();
  proto::Politica pol;
  // The first three rules are valid, though tag 7 and the key made from 99 are unknown to the
  // network and must be shown by number and by key. The other five each break in a different way.
  pol.reglas = {
      regla(lado_etiqueta(3), lado_equipo(llave(50)), servicio_tcp({{445, 445}})),
      regla(lado_etiqueta(7), lado_todos(), servicio_todo()),
      regla(lado_equipo(llave(99)), lado_etiqueta(4), servicio_tcp({{8000, 8100}})),
      regla(lado_todos(), lado_todos(), std::nullopt),                      // sin servicio
      regla(lado_todos(), std::nullopt, servicio_todo()),                   // sin lado
      regla(lado_equipo(Bytes(31, 1)), lado_todos(), servicio_todo()),      // llave de 31 bytes
      regla(lado_todos(), lado_todos(), proto::Servicio{}),                 // servicio de otra versión
      regla(lado_todos(), lado_todos(), servicio_tcp({{90, 80}})),          // rango al revés
  };
  r.politica_doc = pol;
  const Panel p = panel_con(r);
  const auto reglas = reglas_mostradas(p);
  // A broken rule keeps its place in the list, so a position on screen still matches the position
  // in the document. The assertion also protects the indexing below.
  ASSERT_EQ(reglas.size(), 8u) << "una por regla, en orden, también las que no se entienden";
  ASSERT_TRUE(reglas[0].valida);
  EXPECT_EQ(frase_de_regla(*reglas[0].valida),
            "Los equipos «oficina» pueden conectar con el equipo «nas» · Archivos compartidos (445)");
  EXPECT_EQ(forma_de_orden(*reglas[0].valida), "oficina → @nas : tcp/445");
  ASSERT_TRUE(reglas[1].valida);
  EXPECT_EQ(frase_de_regla(*reglas[1].valida), "Los equipos «#7» pueden conectar con todos los equipos · Todo");
  EXPECT_EQ(forma_de_orden(*reglas[1].valida), "#7 → * : todo");
  ASSERT_TRUE(reglas[2].valida);
  const std::string corto = hexadecimal(llave(99)).substr(0, 12);
  // The key's bytes count up from 99, which is 63 in hexadecimal, so the first six bytes give
  // these twelve digits.
  EXPECT_EQ(corto, "636465666768");
  EXPECT_EQ(frase_de_regla(*reglas[2].valida),
            "El equipo «" + corto + "» puede conectar con los equipos «servidores» · TCP 8000-8100");
  EXPECT_EQ(forma_de_orden(*reglas[2].valida), "@" + corto + " → servidores : tcp/8000-8100");
  // Index 3 is the first broken rule; the message adds one to count rules from 1.
  for (std::size_t i = 3; i < reglas.size(); ++i) EXPECT_FALSE(reglas[i].valida) << "regla " << i + 1;
}

TEST(ReglasMostradas, SinRespuestaOSinDocumentoNoHayNinguna) {
  // Two different reasons for an empty list: here there is no response at all, and in the next
  // check there is one without a policy document.
  Panel sin(cliente());
  EXPECT_TRUE(reglas_mostradas(sin).empty());
  EXPECT_TRUE(reglas_mostradas(panel_con(red_de_prueba())).empty());
}

TEST(LadoMostrado, NombresYCoincidencias) {
  // Both the catalogue and the device list repeat an identifier on purpose, to fix that the first
  // match wins.
  const proto::EtiquetaRed catalogo[] = {{3, "oficina"}, {3, "repetida"}};
  const std::vector<OpcionEquipo> equipos = {{llave(1), "pc1"}, {llave(1), "otro-con-la-misma"}};
  EXPECT_EQ(lado_mostrado(proto::Extremo::de_etiqueta(3), catalogo, equipos),
            (LadoMostrado{LadoMostrado::Etiqueta{3, "oficina"}}))
      << "la primera entrada con esa id";
  proto::Extremo::Llave l{};
  // Extremo takes the key as a fixed array, while the expected value holds variable-length Bytes,
  // so the 32 bytes are copied across.
  std::copy_n(llave(1).begin(), 32, l.begin());
  EXPECT_EQ(lado_mostrado(proto::Extremo::de_equipo(l), catalogo, equipos),
            (LadoMostrado{LadoMostrado::Equipo{llave(1), "pc1"}}));
  EXPECT_EQ(lado_mostrado(proto::Extremo::de_equipo(l), catalogo, {}),
            (LadoMostrado{LadoMostrado::Equipo{llave(1), "010203040506"}}))
      << "sin lista de equipos, los 12 primeros dígitos";

  const std::uint32_t etiquetas[] = {3, 9};
  EXPECT_TRUE(lado_coincide({LadoMostrado::Todos{}}, llave(5), {}));
  // Tags are compared by id against all those the device has; the name "x" plays no part, and the
  // match here is the second tag in the list.
  EXPECT_TRUE(lado_coincide({LadoMostrado::Etiqueta{9, "x"}}, llave(5), etiquetas));
  EXPECT_FALSE(lado_coincide({LadoMostrado::Etiqueta{4, "x"}}, llave(5), etiquetas));
  EXPECT_TRUE(lado_coincide({LadoMostrado::Equipo{llave(5), "x"}}, llave(5), {}));
  // When the side names a device, only the key counts, and the tags passed along make no
  // difference.
  EXPECT_FALSE(lado_coincide({LadoMostrado::Equipo{llave(5), "x"}}, llave(6), etiquetas));
  const Bytes cinco = llave(5);
  // The first 31 bytes of the same key: a comparison limited to the shorter length would wrongly
  // accept it.
  const Bytes corta(cinco.begin(), cinco.begin() + 31);
  EXPECT_FALSE(lado_coincide({LadoMostrado::Equipo{corta, "x"}}, llave(5), {})) << "mismo principio, otro largo";
}

TEST(FraseDeRegla, SujetoYVerbo) {
  const LadoMostrado todos{LadoMostrado::Todos{}};
  const LadoMostrado pc{LadoMostrado::Equipo{llave(1), "pc"}};
  const LadoMostrado of{LadoMostrado::Etiqueta{3, "oficina"}};
  // The values go in as service, origin and destination, while the sentence puts the service at
  // the end. The verb follows the subject: plural for all devices or a tag, singular for one
  // device.
  EXPECT_EQ(frase_de_regla({ServicioRegla::icmp(), todos, of}),
            "Todos los equipos pueden conectar con los equipos «oficina» · Ping");
  EXPECT_EQ(frase_de_regla({ServicioRegla::todo(), pc, todos}), "El equipo «pc» puede conectar con todos los equipos · Todo");
  // With no port ranges the command form is just the protocol, without a slash.
  EXPECT_EQ(forma_de_orden({udp({}), pc, of}), "@pc → oficina : udp");
}

TEST(PalabrasDeDelegar, OrdenYPartesQueFaltan) {
  const std::string k(64, 'a');
  const proto::EtiquetaRed catalogo[] = {{3, "oficina"}, {4, "casa"}};
  struct Caso {
    Delegacion d;
    std::vector<std::string> palabras;
  };
  // The three flags become miembros, revocar and recursos, in that order. Tags keep the order of
  // the delegation, not that of the catalogue, so 4, 3, 9 gives casa, oficina and #9, the last by
  // number because the catalogue lacks it. In the third case only the last flag is set, and the
  // days appear without tags before them.
  const Caso casos[] = {
      {{k, "ana", {4, 3, 9}, "30", true, true, true},
       {"admin", "delegar", k, "--nombre", "ana", "--acciones", "miembros,revocar,recursos", "--etiquetas",
        "casa,oficina,#9", "--dias", "30"}},
      // Sin permisos, "--acciones" lleva una palabra vacía; sin etiquetas ni
      // días, nada más.
      {{k, "ana", {}, "", false, false, false}, {"admin", "delegar", k, "--nombre", "ana", "--acciones", ""}},
      {{k, "bea", {}, "7", false, false, true}, {"admin", "delegar", k, "--nombre", "bea", "--acciones", "recursos", "--dias", "7"}},
  };
  for (const auto& c : casos) EXPECT_EQ(palabras_de_delegar(c.d, catalogo), c.palabras);
}

TEST(PalabrasDeDelegar, DelFormulario) {
  // Only the key, name and tags are filled in. The days and the permission come from the panel's
  // initial values, so changing those defaults changes the expected words.
  Panel p = panel_con(red_de_prueba());
  p.delegado_llave = std::string(64, 'b');
  p.delegado_nombre = "eva";
  p.delegado_etiquetas = {3};
  const auto d = delegacion_del_formulario(p);
  EXPECT_EQ(palabras_de_delegar(d, p.estado.valor()->catalogo),
            (std::vector<std::string>{"admin", "delegar", std::string(64, 'b'), "--nombre", "eva", "--acciones",
                                      "miembros", "--etiquetas", "oficina", "--dias", "30"}))
      << "el formulario empieza con 30 días y solo el permiso de alta";
}

}  // namespace
}  // namespace panel
