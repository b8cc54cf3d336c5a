// La invitación y la unión en curso: cómo empiezan, cómo se pliegan sus
// sucesos en el estado, las aprobaciones que se le pasan a la ejecución y la
// cancelación al cerrarlas o reemplazarlas.
#include <gtest/gtest.h>

#include "fixtura.hpp"

namespace panel {
namespace {

using namespace prueba;
using M = MensajePanel;
using E = Encargo;
using T = proto::TipoSalida;

// The order returned by Confirmar is discarded, and with it the receiving end of the answers. The
// rows that start here therefore test what happens to p.invitacion, while the tests that watch the
// link or the answers keep the order themselves.
Panel invitando() {
  Panel p = estado();
  pedir(p, Operacion::Invitar{}, "f");
  (void)p.actualizar(M::Confirmar{});
  return p;
}

Panel uniendo() {
  Panel p = estado();
  (void)p.actualizar(M::CodigoUnion{"casa-abc"});
  (void)p.actualizar(M::NombreUnion{"movil"});
  (void)p.actualizar(M::PistaUnion{"10.0.0.1:4000"});
  // Set by hand because Unirse neither opens nor closes the form, and the rows about closing the
  // union depend on which form is open.
  p.formulario = Formulario::Unirse;
  (void)p.actualizar(M::Unirse{});
  return p;
}

// Apart from the last rows, each case feeds one event of the running invitation and checks how it
// is folded into p.invitacion. An esperado of {} means that the event must not start any work.
std::vector<Caso> casos_de_invitacion() {
  std::vector<Caso> v;
  v.push_back({"el código", invitando, M::EventoInvitacion{salida_de<T::Codigo>(std::string("casa-uno-dos"))}, {},
               [](const Panel& p) { EXPECT_EQ(p.invitacion->codigo, "casa-uno-dos"); }});
  // por_aprobar has room for one device. After "a" and then "b" it holds b with h2, and a is not
  // queued behind it.
  v.push_back({"dos por aprobar seguidos dejan el segundo",
               [] {
                 Panel p = invitando();
                 (void)p.actualizar(M::EventoInvitacion{salida_de<T::PorAprobar>(proto::PorAprobar{"a", "h1"})});
                 return p;
               },
               M::EventoInvitacion{salida_de<T::PorAprobar>(proto::PorAprobar{"b", "h2"})}, {},
               [](const Panel& p) { EXPECT_EQ(p.invitacion->por_aprobar, (proto::PorAprobar{"b", "h2"})); }});
  // Joining settles the wait: a moves into unidos and por_aprobar is emptied, even though nobody
  // sent ResponderAprobacion.
  v.push_back({"un unido se apunta y quita el que esperaba aprobación",
               [] {
                 Panel p = invitando();
                 (void)p.actualizar(M::EventoInvitacion{salida_de<T::PorAprobar>(proto::PorAprobar{"a", "h1"})});
                 return p;
               },
               M::EventoInvitacion{salida_de<T::Unido>(std::string("a"))}, {},
               [](const Panel& p) {
                 EXPECT_EQ(p.invitacion->unidos, std::vector<std::string>{"a"});
                 EXPECT_FALSE(p.invitacion->por_aprobar);
               }});
  v.push_back({"un intento fallido", invitando, M::EventoInvitacion{salida_de<T::Fallido>(std::string("huella"))}, {},
               [](const Panel& p) { EXPECT_EQ(p.invitacion->fallidos, std::vector<std::string>{"huella"}); }});
  v.push_back({"terminada con 1", invitando, M::EventoInvitacion{salida_de<T::Terminada>(std::int32_t{1})}, {},
               [](const Panel& p) { EXPECT_EQ(p.invitacion->terminada, 1); }});
  // The exit code is not stored as it comes: 1 stays 1 in the row above, but 7 is reduced to 2.
  // Code that reads terminada must not expect the raw number.
  v.push_back({"terminada con 7 se guarda como 2", invitando,
               M::EventoInvitacion{salida_de<T::Terminada>(std::int32_t{7})}, {},
               [](const Panel& p) { EXPECT_EQ(p.invitacion->terminada, 2); }});
  // Huella belongs to the union, so an invitation ignores it. The union table has the mirror case,
  // where Codigo is ignored.
  v.push_back({"otra trama se tira", invitando, M::EventoInvitacion{salida_de<T::Huella>(std::string("h"))}, {},
               [](const Panel& p) {
                 EXPECT_FALSE(p.invitacion->codigo);
                 EXPECT_TRUE(p.invitacion->unidos.empty());
               }});
  // The end is recorded inside the invitation and not in p.aviso, and it asks for the state again.
  // The device waiting for approval is removed too, since the run that would have read the answer
  // is over.
  v.push_back({"el fin con error: resultado y estado",
               [] {
                 Panel p = invitando();
                 (void)p.actualizar(M::EventoInvitacion{salida_de<T::PorAprobar>(proto::PorAprobar{"a", "h1"})});
                 return p;
               },
               M::EventoInvitacion{fin("No se autorizó la operación.")}, E::Estado{},
               [](const Panel& p) {
                 EXPECT_EQ(p.invitacion->resultado, (FinDeEjecucion{"No se autorizó la operación."}));
                 EXPECT_FALSE(p.invitacion->por_aprobar);
                 EXPECT_FALSE(p.aviso);
               }});
  // FinDeEjecucion{} is a result without error. It differs from an unset resultado, which means
  // that the run has not ended yet.
  v.push_back({"el fin bien", invitando, M::EventoInvitacion{fin()}, E::Estado{},
               [](const Panel& p) { EXPECT_EQ(p.invitacion->resultado, FinDeEjecucion{}); }});
  // An event can arrive when its invitation is no longer there. It must not create one, nor ask
  // for the state as a normal end would.
  v.push_back({"sin invitación, un suceso se tira", estado, M::EventoInvitacion{fin()}, {},
               [](const Panel& p) { EXPECT_FALSE(p.invitacion); }});
  v.push_back({"responder sin invitación no hace nada", estado, M::ResponderAprobacion{true}, {},
               [](const Panel& p) { EXPECT_FALSE(p.invitacion); }});
  // The receiving end went away with the order that invitando discarded, so nobody reads this
  // answer. The pending device must still disappear from the state.
  v.push_back({"responder quita el que esperaba",
               [] {
                 Panel p = invitando();
                 (void)p.actualizar(M::EventoInvitacion{salida_de<T::PorAprobar>(proto::PorAprobar{"a", "h1"})});
                 return p;
               },
               M::ResponderAprobacion{true}, {}, [](const Panel& p) { EXPECT_FALSE(p.invitacion->por_aprobar); }});
  v.push_back({"cerrar la invitación", invitando, M::CerrarInvitacion{}, {},
               [](const Panel& p) { EXPECT_FALSE(p.invitacion); }});
  return v;
}

// The union follows the same pattern as the invitation, but it also owns the typed fields and the
// Unirse form, so the rows check when those are kept, emptied or closed.
std::vector<Caso> casos_de_union() {
  std::vector<Caso> v;
  v.push_back({"unirse: sus palabras, sin aviso, sin tocar el formulario",
               [] {
                 Panel p = estado();
                 (void)p.actualizar(M::CodigoUnion{"casa-abc"});
                 (void)p.actualizar(M::NombreUnion{"movil"});
                 // An old notice is planted to prove that Unirse clears it. Confirming an
                 // invitation, by contrast, leaves the notice alone.
                 p.aviso = Aviso{true, "x"};
                 p.formulario = Formulario::Unirse;
                 return p;
               },
               M::Unirse{}, E::Union{{"unirse", "casa-abc", "--nombre", "movil"}, nullptr, {}},
               [](const Panel& p) {
                 EXPECT_FALSE(p.aviso);
                 EXPECT_EQ(p.formulario, Formulario::Unirse);
                 ASSERT_TRUE(p.union_);
                 EXPECT_FALSE(p.union_->resultado);
               }});
  // An empty code is not rejected here: it travels as an empty word after "unirse". The empty name
  // adds no --nombre, so the order has exactly two words.
  v.push_back({"unirse con el código vacío sigue siendo una ejecución", estado, M::Unirse{},
               E::Union{{"unirse", ""}, nullptr, {}}, nada});
  v.push_back({"la huella", uniendo, M::EventoUnion{salida_de<T::Huella>(std::string("uno dos tres cuatro"))}, {},
               [](const Panel& p) { EXPECT_EQ(p.union_->huella, "uno dos tres cuatro"); }});
  v.push_back({"otra trama se tira", uniendo, M::EventoUnion{salida_de<T::Codigo>(std::string("x"))}, {},
               [](const Panel& p) { EXPECT_FALSE(p.union_->huella); }});
  // After a failure the code, the name and the hint stay as typed, so the user can try again
  // without writing them anew. The state is still read again.
  v.push_back({"una unión fallida guarda el formulario", uniendo, M::EventoUnion{fin("Frase incorrecta.")},
               E::Estado{},
               [](const Panel& p) {
                 EXPECT_EQ(p.union_->resultado, (FinDeEjecucion{"Frase incorrecta."}));
                 EXPECT_EQ(p.union_codigo, "casa-abc");
                 EXPECT_EQ(p.union_nombre, "movil");
                 EXPECT_EQ(p.union_pista, "10.0.0.1:4000");
               }});
  // Success empties the three fields. Because a Redes answer had already arrived, the list of
  // networks is read again as well, after the state; with no list loaded, the end asks for the
  // state alone.
  v.push_back({"una unión buena lo vacía y relee las redes cargadas",
               [] {
                 Panel p = uniendo();
                 (void)p.actualizar(M::Redes{Respuesta<std::vector<proto::RedEquipo>>::bien({})});
                 return p;
               },
               M::EventoUnion{fin()}, E::lote(E(E::Estado{}), E(E::Redes{})),
               [](const Panel& p) {
                 EXPECT_EQ(p.union_->resultado, FinDeEjecucion{});
                 EXPECT_EQ(p.union_codigo, "");
                 EXPECT_EQ(p.union_nombre, "");
                 EXPECT_EQ(p.union_pista, "");
               }});
  v.push_back({"sin unión un suceso se tira", estado, M::EventoUnion{fin()}, {},
               [](const Panel& p) { EXPECT_FALSE(p.union_); }});
  // The form is closed here because it is the union's own. The next row opens CrearRed in its
  // place, and that one has to survive the same message.
  v.push_back({"cerrar la unión cierra su formulario", uniendo, M::CerrarUnion{}, {},
               [](const Panel& p) {
                 EXPECT_FALSE(p.union_);
                 EXPECT_FALSE(p.formulario);
               }});
  v.push_back({"cerrar la unión deja otro formulario",
               [] {
                 Panel p = uniendo();
                 p.formulario = Formulario::CrearRed;
                 return p;
               },
               M::CerrarUnion{}, {}, [](const Panel& p) { EXPECT_EQ(p.formulario, Formulario::CrearRed); }});
  return v;
}

TEST(Interactivas, Invitacion) {
  auto c = casos_de_invitacion();
  correr(c);
}
TEST(Interactivas, Union) {
  auto c = casos_de_union();
  correr(c);
}

// Takes the order by value so that the part can be moved out with its link and its answer channel.
// It returns a value, so it cannot use ASSERT; at(0) and std::get throw if the order is empty or
// of another kind, and the test fails there.
E::Invitacion tomar_invitacion(Encargo e) {
  EXPECT_EQ(e.partes.size(), 1u);
  return std::move(std::get<E::Invitacion>(e.partes.at(0)));
}

TEST(Interactivas, LasAprobacionesLleganEnOrdenYCerrarCancela) {
  Panel p = estado();
  pedir(p, Operacion::Invitar{}, "f");
  E::Invitacion inv = tomar_invitacion(p.actualizar(M::Confirmar{}));
  // The link is dereferenced further down, so a null one must stop the test here.
  ASSERT_TRUE(inv.enlace);
  (void)p.actualizar(M::ResponderAprobacion{true});
  (void)p.actualizar(M::ResponderAprobacion{false});
  // intentar gives one of three results. A value inside both optionals is an answer, an empty
  // outer one means nothing has arrived yet, and a filled outer one with an empty inner one means
  // the channel is closed. Two answers were sent before the first read, so this also shows that
  // they queue up in order.
  EXPECT_EQ(inv.respuestas.intentar(), std::optional<std::optional<bool>>(true));
  EXPECT_EQ(inv.respuestas.intentar(), std::optional<std::optional<bool>>(false));
  EXPECT_EQ(inv.respuestas.intentar(), std::nullopt);  // vacía, aún abierta
  // Answering must not cancel the run, not even with false; closing the invitation is what does
  // it.
  EXPECT_FALSE(inv.enlace->cancelado());
  (void)p.actualizar(M::CerrarInvitacion{});
  EXPECT_TRUE(inv.enlace->cancelado());
  // El emisor se soltó con la invitación: la ejecución ve el canal cerrado.
  EXPECT_EQ(inv.respuestas.intentar(), std::optional<std::optional<bool>>(std::optional<bool>{}));
}

TEST(Interactivas, UnaSegundaInvitacionCancelaLaPrimeraYEmpiezaVacia) {
  Panel p = estado();
  pedir(p, Operacion::Invitar{}, "f");
  // The first order is kept so that its link can still be looked at once a second invitation has
  // taken its place in the panel.
  E::Invitacion primera = tomar_invitacion(p.actualizar(M::Confirmar{}));
  (void)p.actualizar(M::EventoInvitacion{salida_de<T::Unido>(std::string("a"))});
  // There is no CerrarInvitacion in between: confirming the second one is enough to cancel the
  // first.
  pedir(p, Operacion::Invitar{}, "g");
  E::Invitacion segunda = tomar_invitacion(p.actualizar(M::Confirmar{}));
  EXPECT_TRUE(primera.enlace->cancelado());
  EXPECT_FALSE(segunda.enlace->cancelado());
  EXPECT_EQ(segunda.frase->texto(), "g");
  ASSERT_TRUE(p.invitacion);
  // The "a" that joined the first invitation must not show up in the second.
  EXPECT_TRUE(p.invitacion->unidos.empty());
  // Tras su fin, una respuesta se pierde sin más.
  (void)p.actualizar(M::EventoInvitacion{fin()});
  // Lets go of the receiving end, as a finished run would. The answer sent next has no reader, and
  // the test passes if actualizar simply returns.
  segunda.respuestas.soltar();
  (void)p.actualizar(M::ResponderAprobacion{true});
}

TEST(Interactivas, LaUnionNoPreguntaYUnaNuevaCancelaLaAnterior) {
  Panel p = estado();
  Encargo e1 = p.actualizar(M::Unirse{});
  // A union asks for no approvals, so its channel is already closed at the start and a run that
  // looks at it never waits for an answer.
  auto u1 = std::move(std::get<E::Union>(e1.partes.at(0)));
  // El emisor de respuestas se soltó al empezar.
  EXPECT_EQ(u1.respuestas.intentar(), std::optional<std::optional<bool>>(std::optional<bool>{}));
  // As with invitations, a second Unirse cancels the first without CerrarUnion; the second is
  // cancelled by that message at the end.
  Encargo e2 = p.actualizar(M::Unirse{});
  auto u2 = std::move(std::get<E::Union>(e2.partes.at(0)));
  EXPECT_TRUE(u1.enlace->cancelado());
  EXPECT_FALSE(u2.enlace->cancelado());
  (void)p.actualizar(M::CerrarUnion{});
  EXPECT_TRUE(u2.enlace->cancelado());
}

// Expiry and uses start as 10m and 1, so they have to be emptied on purpose. An empty field leaves
// its option out altogether and does not send an empty value.
TEST(Interactivas, ConfirmarUnaInvitacionVaciaDaSoloInvitar) {
  Panel p = estado();
  (void)p.actualizar(M::CaducaInvitacion{""});
  (void)p.actualizar(M::UsosInvitacion{""});
  pedir(p, Operacion::Invitar{}, "f");
  EXPECT_EQ(tomar_invitacion(p.actualizar(M::Confirmar{})).palabras, std::vector<std::string>{"invitar"});
}

TEST(Interactivas, LaInvitacionLlevaEtiquetasConNombresYAprobar) {
  // The expected words show what is converted. " Movil " loses its spaces and its capital, tag 3
  // takes its catalogue name servidores, and tag 9, which the catalogue lacks, is written #9. The
  // expiry and the uses are not touched, so their starting values go along.
  Panel p = estado();
  (void)p.actualizar(M::NombreInvitacion{" Movil "});
  (void)p.actualizar(M::EtiquetaInvitacion{3, true});
  (void)p.actualizar(M::EtiquetaInvitacion{9, true});  // fuera del catálogo
  (void)p.actualizar(M::DiasInvitacion{"30"});
  (void)p.actualizar(M::AprobarCadaEquipo{true});
  pedir(p, Operacion::Invitar{}, "f");
  EXPECT_EQ(tomar_invitacion(p.actualizar(M::Confirmar{})).palabras,
            (std::vector<std::string>{"invitar", "--nombre", "movil", "--etiquetas", "servidores,#9", "--caduca", "10m",
                                      "--usos", "1", "--dias", "30", "--aprobar"}));
}

}  // namespace

// Gives the position of each row's message within its variant, in table order and with repeats. It
// sits outside the unnamed namespace so that other source files can call it. Messages sent inside
// preparar or in the separate tests are not listed, so one that is used just there, such as
// UsosInvitacion, does not appear.
std::vector<std::size_t> mensajes_de_interactivas() {
  std::vector<std::size_t> r;
  for (auto* f : {casos_de_invitacion, casos_de_union})
    for (const auto& c : f()) r.push_back(c.mensaje.forma.index());
  return r;
}

}  // namespace panel
