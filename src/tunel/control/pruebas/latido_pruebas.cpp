/*
 * Checks how heartbeats are validated, signed, forwarded and missed. A table calls
 * comprobar_latido directly and varies the declaration, the control key and the last accepted
 * date. The other tests use a fixture in which preparar builds and joins a control node and two
 * members. From there tic_de_latido signs or watches for silence, recibir_latido takes in one
 * heartbeat, and vaciar delivers what is queued between the model connections. Results are read
 * from plano->latido and from what each model entorno recorded, so a test has to drain the queues
 * before it looks at another member.
 */
#include <string>

#include "comun.hpp"
#include "merkle/arbol.hpp"
#include "tunel/control/latido.hpp"

namespace tavro::control::pruebas {
namespace {

using TM = proto::TipoMensaje;

// The body is signed under the given tipo, so passing 5 yields a declaration that is properly
// signed but of the wrong type, while 7 is the type the table accepts. Without raiz the body
// carries a default Id, which is enough for tests that do not look at reconciliation.
proto::Firmado latido(const RedDePrueba& red, const Llaves& firmante, std::uint64_t fecha,
                      std::optional<Id> raiz = std::nullopt, std::uint32_t tipo = 7) {
  proto::Latido l;
  l.id_red = red.id_bytes();
  l.fecha = fecha;
  const Id r = raiz.value_or(Id{});
  l.raiz.assign(r.begin(), r.end());
  return identidad::firmar_declaracion(tipo, l.a_bytes(), firmante.semilla);
}

TEST(ComprobarLatido, TablaDeComprobaciones) {
  const RedDePrueba red;
  // Another root key gives another network id. The same control key signs in both networks, so the
  // id in the body is what sets "de otra red" apart from the good case.
  const RedDePrueba otra_red{llaves(77), identidad::EstadoRed::nuevo(llaves(77).publica).id_red()};
  const auto control = llaves(3);
  const std::uint64_t ahora = T;
  auto con_firma_rota = latido(red, control, ahora);
  // One flipped bit leaves body, type and signer as they were, so the signature check alone has to
  // refuse it.
  con_firma_rota.firma[3] ^= 1;
  proto::Latido corto;
  // This body is signed later with the right key and type, so only its short network id can cause
  // the refusal.
  corto.id_red = proto::Bytes(31, 1);
  corto.fecha = ahora;
  struct Caso {
    const char* nombre;
    proto::Firmado declaracion;
    std::optional<Id> control;
    // Date of the last accepted heartbeat, with 0 when there was none. A new one must be strictly
    // later: with ultima equal to ahora it is refused, with ahora - 1 it passes.
    std::uint64_t ultima;
    bool acepta;
  };
  // Rows mostly change one thing from "bueno", so a failing row points at one check. The dates pin
  // both ends of the window, which are inclusive: 300 s ahead and 900 s behind pass, 301 and 901
  // do not.
  const std::vector<Caso> casos = {
      {"bueno", latido(red, control, ahora), control.publica, 0, true},
      {"de otro tipo", latido(red, control, ahora, {}, 5), control.publica, 0, false},
      {"firma rota", con_firma_rota, control.publica, 0, false},
      {"sin nodo de control", latido(red, control, ahora), std::nullopt, 0, false},
      {"firmado por otro", latido(red, llaves(4), ahora), control.publica, 0, false},
      {"cuerpo que no es un latido", identidad::firmar_declaracion(7, {0xff, 0xff}, control.semilla), control.publica, 0, false},
      {"id de red de 31 bytes", identidad::firmar_declaracion(7, corto.a_bytes(), control.semilla), control.publica, 0, false},
      {"igual al último", latido(red, control, ahora), control.publica, ahora, false},
      {"más nuevo que el último", latido(red, control, ahora), control.publica, ahora - 1, true},
      {"de otra red", latido(otra_red, control, ahora), control.publica, 0, false},
      {"300 s en el futuro", latido(red, control, ahora + 300), control.publica, 0, true},
      {"301 s en el futuro", latido(red, control, ahora + 301), control.publica, 0, false},
      {"900 s en el pasado", latido(red, control, ahora - 900), control.publica, 0, true},
      {"901 s en el pasado", latido(red, control, ahora - 901), control.publica, 0, false},
      {"sin fecha", latido(red, control, 0), control.publica, 0, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(comprobar_latido(c.declaracion, c.control, red.id, c.ultima, ahora).has_value(), c.acepta);
  }
}

// Un nodo de control y dos miembros, todos unidos entre sí.
class Latidos : public ConRuntime {
 protected:
  void SetUp() override { preparar({}); }
  // Gives all three the same policy naming llaves(3) as control, and only the control gets
  // del_control, so the roots differ exactly when that list is not empty. Calling it again
  // replaces members and connections, so pointers or references taken before the call must not be
  // used afterwards.
  void preparar(TiemposControl tiempos, std::vector<proto::Firmado> del_control = {}) {
    const auto politica = politica_con_control(red, llaves(3).publica);
    auto suyas = del_control;
    suyas.push_back(politica);
    control.emplace(miembro(llaves(3), estado_con(red, suyas), tiempos));
    a.emplace(miembro(llaves(2), estado_con(red, {politica}), tiempos));
    b.emplace(miembro(llaves(4), estado_con(red, {politica}), tiempos));
    a_c = unir(*a, *control);
    b_c = unir(*b, *control);
    a_b = unir(*a, *b);
  }
  // Returns the end that de holds towards the second member, whose parameter name hides the
  // fixture's own a. The two must have been joined, since at() throws otherwise, and the cast
  // relies on the connections here being ConexionModelo.
  std::shared_ptr<ConexionModelo> conexion(Miembro& de, Miembro& a) {
    return std::static_pointer_cast<ConexionModelo>(de.entorno->conexiones.at(a.id()));
  }
  // The total is cumulative, because vaciar delivers messages without removing them from enviados.
  // Tests therefore compare running totals and not what was sent since the last step.
  static std::size_t firmados(const ConexionModelo& c) {
    std::size_t n = 0;
    for (const auto& m : c.enviados) n += m.mensaje.es<TM::Firmado>();
    return n;
  }
  Id raiz(Miembro& m) { return m.entorno->hojas_merkle()->raiz(); }

  RedDePrueba red;
  std::optional<Miembro> control, a, b;
  std::shared_ptr<ConexionModelo> a_c, b_c, a_b;
};

TEST_F(Latidos, ElControlFirmaAlPrimerTicYCada300s) {
  // proximo holds when the next signature is due and is carried from tick to tick by reference.
  // Starting it at the current time makes the first tick sign at once.
  auto proximo = control->entorno->monotono();
  tic_de_latido(control->plano, proximo);
  ASSERT_TRUE(control->plano->latido.ultimo.has_value());
  EXPECT_EQ(control->plano->latido.fecha, T);
  // Va a los dos miembros, que lo aceptan y lo reenvían una vez, por la
  // conexión por la que no les llegó; lo que vuelve al control es igual y se ignora.
  EXPECT_EQ(firmados(*conexion(*control, *a)), 1u);
  EXPECT_EQ(firmados(*conexion(*control, *b)), 1u);
  vaciar();
  EXPECT_EQ(a->plano->latido.fecha, T);
  EXPECT_EQ(b->plano->latido.fecha, T);
  // The heartbeat may reach a first from the control or from b, so only the sum over both
  // connections is fixed.
  EXPECT_EQ(firmados(*a_c) + firmados(*a_b), 1u);
  EXPECT_EQ(firmados(*b_c) + firmados(*conexion(*b, *a)), 1u);
  EXPECT_EQ(control->plano->latido.fecha, T);
  EXPECT_EQ(firmados(*conexion(*control, *a)), 1u);

  // adelanto moves the model clock by hand: at 299 s nothing new is signed, and one more second
  // completes the 300. The date T + 300 shows that the signed date moves along with it.
  control->entorno->adelanto += 299s;
  tic_de_latido(control->plano, proximo);
  EXPECT_EQ(control->plano->latido.fecha, T);
  control->entorno->adelanto += 1s;
  tic_de_latido(control->plano, proximo);
  EXPECT_EQ(control->plano->latido.fecha, T + 300);
}

// La tarea entera, con sus tics de 30 s: el control firma al primer tic y
// cada 300 s; un miembro sin latidos avisa a los 600 s y solo una vez.
TEST_F(Latidos, LaTareaDeVigilancia) {
  // vigilar is ended from outside by con_plazo, whose result does not matter here. The plano and
  // the duration go in as parameters so that the coroutine frame keeps its own copies.
  const auto durante = [&](Plano p, kit::Duracion d) {
    correr([](Plano p, kit::Duracion d) -> kit::Tarea<void> { (void)co_await kit::con_plazo(d, vigilar(p)); }(p, d),
           3600s);
  };
  durante(control->plano, 601s);
  EXPECT_EQ(firmados(*conexion(*control, *a)), 3u);  // a los 0, 300 y 600 s

  // This member has the policy but no connections, so no heartbeat can reach it. The second run
  // starts a new vigilar on the same plano and spans more than three waits of 600 s, yet only one
  // event may come out.
  auto solo = miembro(llaves(5), estado_con(red, {politica_con_control(red, llaves(3).publica)}));
  durante(solo.plano, 599s);
  EXPECT_TRUE(solo.entorno->ofrecidos.empty());
  durante(solo.plano, 2000s);
  ASSERT_EQ(solo.entorno->ofrecidos.size(), 1u);
  EXPECT_EQ(solo.entorno->ofrecidos[0].tipo, proto::TipoEvento::SinLatido);
}

TEST_F(Latidos, UnaRaizDistintaTraeLoQueFaltaYUnaIgualNo) {
  // El control tiene una declaración que los miembros no.
  preparar({}, {certificado(red, llaves(60), "nuevo")});
  auto proximo = control->entorno->monotono();
  // All three clocks advance together. If only the control moved, its second extra heartbeat would
  // be 600 s ahead of the members, beyond the 300 s that are tolerated.
  const auto otro_latido = [&] {
    for (auto* m : {&*control, &*a, &*b}) {
      m->entorno->adelanto += 300s;
    }
    tic_de_latido(control->plano, proximo);
    vaciar();
  };
  tic_de_latido(control->plano, proximo);
  vaciar();
  // Cada miembro reconcilia con quien le trajo el latido; el que lo recibió
  // primero del otro miembro aún no encuentra nada, y lo trae con el siguiente.
  EXPECT_TRUE(raiz(*a) == raiz(*control) || raiz(*b) == raiz(*control));
  otro_latido();
  EXPECT_EQ(raiz(*a), raiz(*control));
  EXPECT_EQ(raiz(*b), raiz(*control));
  // Several heartbeats have arrived by now, but only the reconciliation that found something
  // missing leaves a batch.
  ASSERT_EQ(a->entorno->lotes.size(), 1u);
  EXPECT_EQ(a->entorno->lotes[0].tipo, Procedencia::Tipo::de_reconciliacion);

  // Con la misma raíz, un latido no lleva a ninguna reconciliación.
  const auto pedidas = a_c->peticiones + a_b->peticiones;
  otro_latido();
  EXPECT_EQ(a->plano->latido.fecha, T + 600);
  EXPECT_EQ(a_c->peticiones + a_b->peticiones, pedidas);
}

TEST_F(Latidos, SoloDelControlVigenteYSinPoliticaNada) {
  // llaves(4) belongs to b, a real member with a good signature, but the policy names llaves(3) as
  // control.
  recibir_latido(a->plano, latido(red, llaves(4), T), OrigenLatido{b->id(), a_b});
  EXPECT_FALSE(a->plano->latido.ultimo.has_value());
  recibir_latido(a->plano, latido(red, llaves(3), T), OrigenLatido{control->id(), a_c});
  EXPECT_EQ(a->plano->latido.fecha, T);

  // La política cambia de nodo de control: uno suyo más viejo vale.
  ASSERT_TRUE(a->entorno->aplicar_lote({politica_con_control(red, llaves(4).publica, 2)},
                                       Procedencia{Procedencia::Tipo::de_equipo, control->id()}));
  // T - 100 is older than the T already accepted from llaves(3). It passes because the last date
  // only binds heartbeats of the same control key, which is why latido.control is kept beside the
  // date.
  recibir_latido(a->plano, latido(red, llaves(4), T - 100), OrigenLatido{b->id(), a_b});
  EXPECT_EQ(a->plano->latido.fecha, T - 100);
  EXPECT_EQ(a->plano->latido.control, llaves(4).publica);

  // Sin nodo de control no se firma, no se avisa y no se acepta nada.
  auto sin = miembro(llaves(5), estado_con(red, {}));
  auto proximo = sin.entorno->monotono();
  tic_de_latido(sin.plano, proximo);
  // 1000 s is well past the default wait of 600 s, so the silence comes from the policy and not
  // from a wait still running.
  sin.entorno->adelanto += 1000s;
  tic_de_latido(sin.plano, proximo);
  recibir_latido(sin.plano, latido(red, llaves(3), T), std::nullopt);
  EXPECT_FALSE(sin.plano->latido.ultimo.has_value());
  EXPECT_TRUE(sin.entorno->ofrecidos.empty());
}

TEST_F(Latidos, SinLatidoAvisaUnaVezYAlVolverOtra) {
  auto tiempos = TiemposControl{};
  tiempos.sin_latido = 20s;
  preparar(tiempos);
  auto proximo = a->entorno->monotono();
  tic_de_latido(a->plano, proximo);  // empieza la espera
  a->entorno->adelanto += 19s;
  tic_de_latido(a->plano, proximo);
  EXPECT_TRUE(a->entorno->ofrecidos.empty());
  a->entorno->adelanto += 1s;
  tic_de_latido(a->plano, proximo);
  a->entorno->adelanto += 100s;
  tic_de_latido(a->plano, proximo);
  ASSERT_EQ(a->entorno->ofrecidos.size(), 1u);
  EXPECT_EQ(a->entorno->ofrecidos[0].tipo, proto::TipoEvento::SinLatido);
  EXPECT_TRUE(a->plano->latido.avisado);

  // The clock of a is now 19 + 1 + 100 = 120 s ahead, so a heartbeat dated T is still inside the
  // 900 s window. Accepting it offers VuelveLatido and clears avisado, which allows a later
  // warning.
  recibir_latido(a->plano, latido(red, llaves(3), T), OrigenLatido{control->id(), a_c});
  ASSERT_EQ(a->entorno->ofrecidos.size(), 2u);
  EXPECT_EQ(a->entorno->ofrecidos[1].tipo, proto::TipoEvento::VuelveLatido);
  EXPECT_FALSE(a->plano->latido.avisado);
  // Una espera nueva empieza con el latido aceptado.
  a->entorno->adelanto += 19s;
  tic_de_latido(a->plano, proximo);
  EXPECT_EQ(a->entorno->ofrecidos.size(), 2u);
  a->entorno->adelanto += 1s;
  tic_de_latido(a->plano, proximo);
  EXPECT_EQ(a->entorno->ofrecidos.size(), 3u);
}

}  // namespace
}  // namespace tavro::control::pruebas
