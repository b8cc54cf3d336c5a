// Las listas desplegables: las opciones, el texto de cada valor, lo que se
// ve cerrada y el mensaje de una elección.
#include <gtest/gtest.h>

#include "apoyo.hpp"
#include "paginas/listas.hpp"
#include "paginas/textos_de_reglas.hpp"

namespace panel {
namespace {

using namespace prueba;
using telar::AplicacionElemento;
using telar::Simulador;

// The data is uneven on purpose for the tests below: two equipos share the name "pc1" and differ
// only in the number that gives their llave, one has an empty name, label 4 has an empty name, and
// label 5 is carried by no equipo.
proto::RespuestaApi red() {
  proto::RespuestaApi r;
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  r.catalogo = {{3, "oficina"}, {4, ""}, {5, "sin-equipos"}};
  r.equipos = {equipo_de("pc1", 1, {3}), equipo_de("", 2, {4}), equipo_de("pc1", 3)};
  return r;
}

TEST(OpcionesDeLado, TodosEtiquetasYEquiposSinJuntarNada) {
  Panel sin(cliente());
  EXPECT_EQ(opciones_de_lado(sin), (std::vector<LadoMostrado>{{LadoMostrado::Todos{}}}));
  Panel error(cliente());
  error.estado = Lectura<proto::RespuestaApi>(Respuesta<proto::RespuestaApi>::mal("sin servicio"));
  EXPECT_EQ(opciones_de_lado(error).size(), 1u);

  const auto lados = opciones_de_lado(panel_con(red()));
  std::vector<std::string> textos;
  for (const auto& l : lados) textos.push_back(texto_de_opcion(l));
  EXPECT_EQ(textos, (std::vector<std::string>{"Todos los equipos", "«oficina»", "«»", "«sin-equipos»", "@pc1", "@",
                                              "@pc1"}));
  // Entries 4 and 6 both read "@pc1", so the text cannot tell them apart. What separates them is
  // the llave stored in each side, which must therefore travel with the choice.
  EXPECT_EQ(lados[4], (LadoMostrado{LadoMostrado::Equipo{llave(1), "pc1"}}));
  EXPECT_EQ(lados[6], (LadoMostrado{LadoMostrado::Equipo{llave(3), "pc1"}}));
}

TEST(TextosDeOpcion, LosDeCadaTipo) {
  // The optional is written with its full type because texto_de_opcion is overloaded. The empty
  // one is the choice that does not filter.
  EXPECT_EQ(texto_de_opcion(std::optional<OpcionEtiqueta>{}), "Todas las etiquetas");
  EXPECT_EQ(texto_de_opcion(std::optional<OpcionEtiqueta>{OpcionEtiqueta{"casa", 2}}), "casa");
  EXPECT_EQ(texto_de_vigilante(std::nullopt), "Ninguno");
  EXPECT_EQ(texto_de_vigilante(std::string("nas")), "nas");
  EXPECT_EQ(texto_de_protocolo(0), "TCP");
  EXPECT_EQ(texto_de_protocolo(1), "UDP");
  EXPECT_EQ(texto_de_opcion(OpcionEquipo{llave(1), "pc"}), "pc");
}

TEST(FiltroDeEtiquetas, EmpiezaPorTodasYSoloLasQueLlevaAlguien) {
  auto p = panel_con(red());
  const auto o = opciones_de_filtro_etiqueta(p);
  // Three entries: the empty optional for all labels, then 3 and 4. Label 5 is in the catalogue
  // but no equipo carries it, so it is dropped. Label 4 stays despite its empty name, because the
  // second equipo has it.
  ASSERT_EQ(o.size(), 3u);
  EXPECT_FALSE(o[0]);
  EXPECT_EQ(o[1], (OpcionEtiqueta{"oficina", 3}));
  EXPECT_EQ(o[2], (OpcionEtiqueta{"", 4}));
  proto::RespuestaApi vacia;
  EXPECT_EQ(opciones_de_filtro_etiqueta(panel_con(vacia)).size(), 1u) << "también con el catálogo vacío";
}

// Abre la lista que muestra `cerrada`, elige `opcion` y devuelve el mensaje.
std::optional<MensajePanel> elegir(const std::function<telar::Elemento()>& vista, const std::string& cerrada,
                                   const std::string& opcion, std::vector<std::string>* vistas = nullptr) {
  AplicacionElemento app(vista);
  Simulador s(app, motor(), {600, 500});
  if (!s.clic_en(cerrada)) return std::nullopt;
  // The options are noted before one is chosen, so the caller gets them even when the choice
  // fails. Clearing first lets one vector serve several calls.
  if (vistas) {
    vistas->clear();
    for (const auto& h : s.todos())
      if (h.tipo == "opcion") vistas->push_back(h.texto);
  }
  // The text must belong to a row of type "opcion"; the same words elsewhere on screen do not
  // count. No match gives nullopt, just as a closed list that cannot be clicked does.
  auto h = s.por_texto(opcion);
  if (!h || h->tipo != "opcion") return std::nullopt;
  s.clic(h->centro());
  const auto m = mensajes(s);
  // A choice has to send exactly one message. None or several also end as nullopt, so the
  // ASSERT_TRUE(m) of the callers covers that rule too.
  if (m.size() != 1) return std::nullopt;
  return m[0];
}

TEST(ListasEnElSimulador, FiltroDeEtiquetas) {
  Panel p = panel_con(red());
  p.filtro_etiqueta = 5;  // ningún equipo la lleva: se ve la de todas
  std::vector<std::string> vistas;
  auto m = elegir([&] { return telar::Elemento(lista_filtro_etiqueta(p)); }, "Todas las etiquetas", "oficina", &vistas);
  EXPECT_EQ(vistas, (std::vector<std::string>{"Todas las etiquetas", "oficina", ""}));
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->si<MensajePanel::FiltroEtiqueta>());
  EXPECT_EQ(m->si<MensajePanel::FiltroEtiqueta>()->etiqueta, (OpcionEtiqueta{"oficina", 3}));

  // Label 3 is carried by an equipo, so now the closed list shows its name. Going back to all
  // labels sends the message with an empty optional rather than a special id.
  p.filtro_etiqueta = 3;
  m = elegir([&] { return telar::Elemento(lista_filtro_etiqueta(p)); }, "oficina", "Todas las etiquetas");
  ASSERT_TRUE(m && m->si<MensajePanel::FiltroEtiqueta>());
  EXPECT_FALSE(m->si<MensajePanel::FiltroEtiqueta>()->etiqueta);
}

TEST(ListasEnElSimulador, SelectorDeEquipoYLadosQueYaNoEstan) {
  const Panel p = panel_con(red());
  // elegir looks for an option reading exactly "@", the form the equipo with an empty name has in
  // the list of sides. This selector shows bare names, so nothing matches and no message comes
  // back.
  auto m = elegir([&] { return telar::Elemento(selector_equipo(opciones_de_equipos(*p.estado.valor()), std::nullopt, 1)); },
                  "Elige un equipo", "@");
  EXPECT_FALSE(m) << "los equipos se muestran por su nombre, sin @";
  m = elegir([&] { return telar::Elemento(selector_equipo({{llave(1), "pc1"}, {llave(9), "nas"}}, std::nullopt, 1)); },
             "Elige un equipo", "nas");
  ASSERT_TRUE(m && m->si<MensajePanel::EquipoConsulta>());
  // The third argument of selector_equipo comes back as hueco, which tells the receiver which of
  // the selectors was used.
  EXPECT_EQ(m->si<MensajePanel::EquipoConsulta>()->hueco, 1u);
  EXPECT_EQ(m->si<MensajePanel::EquipoConsulta>()->equipo, (OpcionEquipo{llave(9), "nas"}));

  // Un lado elegido que ya no está entre las opciones se sigue viendo.
  Panel q = panel_con(red());
  q.regla_desde = {LadoMostrado::Equipo{llave(77), "se-fue"}};
  // The options are computed from the equipos of q, where llave(77) does not appear, so the chosen
  // side is missing from them. Both lambdas capture q and lados by reference, so these must live
  // as long as the simulators.
  const auto lados = opciones_de_lado(q);
  AplicacionElemento app([&] { return telar::Elemento(lista_lado_desde(q, lados)); });
  Simulador s(app, motor(), {600, 500});
  EXPECT_TRUE(s.por_texto("@se-fue"));
  m = elegir([&] { return telar::Elemento(lista_lado_desde(q, lados)); }, "@se-fue", "«oficina»");
  ASSERT_TRUE(m && m->si<MensajePanel::DesdeRegla>());
  EXPECT_EQ(m->si<MensajePanel::DesdeRegla>()->lado, (LadoMostrado{LadoMostrado::Etiqueta{3, "oficina"}}));
}

TEST(ListasEnElSimulador, ServicioProtocoloYServidores) {
  Panel p = panel_con(red());
  std::vector<std::string> vistas;
  // A new Panel already has SSH chosen, which is why the closed list is found by that text.
  auto m = elegir([&] { return telar::Elemento(lista_servicio(p)); }, "SSH (22)", "Otro puerto…", &vistas);
  EXPECT_EQ(vistas, (std::vector<std::string>{"Todo", "Ping", "SSH (22)", "Escritorio remoto (3389)",
                                              "Archivos compartidos (445)", "Web (80 y 443)", "Otro puerto…"}));
  ASSERT_TRUE(m && m->si<MensajePanel::ServicioRegla>());
  EXPECT_EQ(m->si<MensajePanel::ServicioRegla>()->servicio, 6);

  m = elegir([&] { return telar::Elemento(lista_protocolo(p)); }, "TCP", "UDP", &vistas);
  EXPECT_EQ(vistas, (std::vector<std::string>{"TCP", "UDP"}));
  ASSERT_TRUE(m && m->si<MensajePanel::ProtocoloRegla>());
  EXPECT_EQ(m->si<MensajePanel::ProtocoloRegla>()->protocolo, 1);

  // With no label chosen the closed list reads "etiqueta". Unlike the filter, this list offers the
  // whole catalogue, so "sin-equipos" can be picked although no equipo carries it.
  m = elegir([&] { return telar::Elemento(lista_servidores(p)); }, "etiqueta", "sin-equipos", &vistas);
  EXPECT_EQ(vistas, (std::vector<std::string>{"oficina", "", "sin-equipos"}));
  ASSERT_TRUE(m && m->si<MensajePanel::EtiquetaServidores>());
  EXPECT_EQ(m->si<MensajePanel::EtiquetaServidores>()->etiqueta, (OpcionEtiqueta{"sin-equipos", 5}));
}

TEST(ListasEnElSimulador, VigilantePideElCambio) {
  const Panel p = panel_con(red());
  std::vector<std::string> vistas;
  // The equipos are listed by name after "Ninguno", with the repeated and the empty name kept. The
  // order is that of the answer.
  auto m = elegir([&] { return telar::Elemento(lista_vigilante(p, "Ninguno")); }, "Ninguno", "pc1", &vistas);
  EXPECT_EQ(vistas, (std::vector<std::string>{"Ninguno", "pc1", "", "pc1"}));
  ASSERT_TRUE(m && m->si<MensajePanel::Pedir>());
  const auto* c = m->si<MensajePanel::Pedir>()->operacion.si<Operacion::CambiarPolitica>();
  ASSERT_TRUE(c);
  // The choice becomes a policy change whose words hold the name of the equipo, not its llave.
  // Choosing "Ninguno" yields the word "no" in that place, as checked below.
  EXPECT_EQ(c->cambio.a_palabras(), (std::vector<std::string>{"control", "pc1"}));

  m = elegir([&] { return telar::Elemento(lista_vigilante(p, "pc1")); }, "pc1", "Ninguno");
  ASSERT_TRUE(m && m->si<MensajePanel::Pedir>());
  EXPECT_EQ(m->si<MensajePanel::Pedir>()->operacion.si<Operacion::CambiarPolitica>()->cambio.a_palabras(),
            (std::vector<std::string>{"control", "no"}));
}

TEST(ListasEnElSimulador, PasarelaYDias) {
  telar::AplicacionElemento app([] { return telar::Elemento(lista_pasarela({"pc1", "nas"}, std::string("pc1"))); });
  Simulador s(app, motor(), {600, 500});
  ASSERT_TRUE(s.clic_en("pc1"));
  auto h = s.por_texto("nas");
  ASSERT_TRUE(h);
  s.clic(h->centro());
  auto ms = mensajes(s);
  ASSERT_EQ(ms.size(), 1u);
  ASSERT_TRUE(ms[0].si<MensajePanel::PasarelaRecurso>());
  EXPECT_EQ(ms[0].si<MensajePanel::PasarelaRecurso>()->pasarela, "nas");

  // The days are plain strings, shown in the list and sent back in the message without any change
  // of format.
  auto d = elegir([] { return telar::Elemento(lista_de_dias({"2026-12-27", "2026-12-26"}, std::string("2026-12-27"))); },
                  "2026-12-27", "2026-12-26");
  ASSERT_TRUE(d && d->si<MensajePanel::DiaRegistro>());
  EXPECT_EQ(d->si<MensajePanel::DiaRegistro>()->dia, "2026-12-26");
}

}  // namespace
}  // namespace panel
