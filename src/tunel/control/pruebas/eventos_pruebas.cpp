/*
 * Checks how events travel from a device to the control node: numbered and queued at the sender,
 * filtered by epoch, expected number and quota at the receiver, then confirmed so the sender can
 * drop them. The first tests exercise the window and the queue alone; the fixture joins a device
 * and a control node in memory. There, queuing only launches work, and `vaciar` must run before
 * looking at what reached the monitor or what was confirmed. Setting `enlace_lleno` holds events
 * in the queue for tests that need them pending.
 */
#include <limits>
#include <string>

#include "comun.hpp"
#include "tunel/control/adopcion.hpp"
#include "tunel/control/eventos_control.hpp"
#include "tunel/control/latido.hpp"
#include "tunel/control/mensajes.hpp"

namespace tavro::control::pruebas {
namespace {

using TM = proto::TipoMensaje;

using proto::TipoEvento;

proto::Evento evento(TipoEvento tipo, std::string detalle = {}) {
  proto::Evento e;
  e.tipo = tipo;
  e.detalle = std::move(detalle);
  return e;
}

// Each detail is the event's own sequence number, so `mensaje(7, 8, 4)` carries "8" to "11" and a
// test can tell which events were kept.
proto::Eventos mensaje(std::uint64_t epoca, std::uint64_t primero, std::size_t n) {
  proto::Eventos m;
  m.epoca = epoca;
  m.primero = primero;
  for (std::size_t i = 0; i < n; ++i) m.eventos.push_back(evento(TipoEvento::Conectado, std::to_string(primero + i)));
  return m;
}

TEST(VentanaEventos, TablaDeVentanas) {
  // A peer already seen in epoch 7, whose next expected number is 5.
  CuentaEventos vista{true, 7, 5, 0, 0};
  struct Caso {
    const char* nombre;
    CuentaEventos cuenta;
    proto::Eventos mensaje;
    std::uint64_t maximo;
    std::uint64_t desde, aceptados, perdidos, siguiente;
  };
  // With 5 expected, a batch 0 to 9 loses its five repeats and keeps 5 to 9. A batch starting at 8
  // counts 8 - 5 = 3 lost and expects 8 + 4 = 12 next. What exceeds the quota is not confirmed: 40
  // events with room for 30 leave `siguiente` at 30, and with no room it stays at 5.
  const std::vector<Caso> casos = {
      {"par nuevo", {}, mensaje(7, 0, 10), 30, 0, 10, 0, 10},
      {"reenvío tras confirmar hasta 5", vista, mensaje(7, 0, 10), 30, 5, 5, 0, 10},
      {"hueco: esperaba 5 y empieza en 8", vista, mensaje(7, 8, 4), 30, 8, 4, 3, 12},
      {"todo repetido", vista, mensaje(7, 0, 3), 30, 0, 0, 0, 5},
      {"con cupo", {}, mensaje(7, 0, 40), 30, 0, 30, 0, 30},
      {"sin cupo", vista, mensaje(7, 5, 4), 0, 5, 0, 0, 5},
      {"otra época empieza de nuevo", vista, mensaje(8, 0, 2), 30, 0, 2, 0, 2},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto v = ventana_de_eventos(c.cuenta, c.mensaje, c.maximo);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->eventos.size(), c.aceptados);
    // With nothing accepted there is no front element to read, so `desde` is not checked in those
    // rows.
    if (c.aceptados > 0) {
      EXPECT_EQ(v->eventos.front().detalle, std::to_string(c.desde));
    }
    EXPECT_EQ(v->perdidos, c.perdidos);
    EXPECT_EQ(v->siguiente, c.siguiente);
    EXPECT_EQ(v->epoca, c.mensaje.epoca);
  }
  // The number after the last event must fit in 64 bits. Starting at max - 1, two events would
  // need max + 1, so the window is refused; starting at max - 2 they end with `siguiente` equal to
  // max, which is accepted.
  const auto fuera = mensaje(7, std::numeric_limits<std::uint64_t>::max() - 1, 2);
  EXPECT_FALSE(ventana_de_eventos({}, fuera, 30).has_value());
  EXPECT_TRUE(ventana_de_eventos({}, mensaje(7, std::numeric_limits<std::uint64_t>::max() - 2, 2), 30).has_value());
}

TEST(ColaEventos, LaColaGuarda256YElPrimeroAvanza) {
  ColaEventos cola;
  // An empty queue yields no message at all, not one with zero events.
  EXPECT_FALSE(cola.copiar(1).has_value());
  // Events 0 to 256 are one more than the queue holds, so number 0 is pushed out and `primero`
  // becomes 1.
  for (int i = 0; i < 257; ++i) cola.encolar(evento(TipoEvento::Conectado, std::to_string(i)));
  EXPECT_EQ(cola.primero, 1u);
  const auto copia = cola.copiar(9);
  ASSERT_TRUE(copia.has_value());
  EXPECT_EQ(copia->epoca, 9u);
  EXPECT_EQ(copia->primero, 1u);
  EXPECT_EQ(copia->eventos.size(), 256u);
  EXPECT_EQ(copia->eventos.front().detalle, "1");
  cola.descartar_recibidos(101);
  EXPECT_EQ(cola.primero, 101u);
  EXPECT_EQ(cola.pendientes.front().detalle, "101");
  cola.descartar_recibidos(50);  // confirmar algo ya soltado no cambia nada
  EXPECT_EQ(cola.primero, 101u);
  // Confirming beyond the end empties the queue but leaves `primero` at 257, the number the next
  // event will take, not at 1000.
  cola.descartar_recibidos(1000);
  EXPECT_TRUE(cola.pendientes.empty());
  EXPECT_EQ(cola.primero, 257u);
}

TEST(ColaEventos, ElDetalleSeCortaPorCaracteres) {
  std::string largo;
  // Each "ñ" takes two bytes in UTF-8, so 300 characters are 600 bytes; a cut by bytes would give
  // 300.
  for (int i = 0; i < 500; ++i) largo += "ñ";
  const auto corto = primeros_caracteres(largo, 300);
  EXPECT_EQ(corto.size(), 600u);
  EXPECT_EQ(primeros_caracteres("abc", 300), "abc");
}

// Un equipo, el nodo de control y la conexión entre ellos.
class Eventos : public ConRuntime {
 protected:
  // Both members hold the same policy naming `llaves(3)`, so `nodo_de_control` returns that id on
  // the device and nothing on the control node itself.
  void SetUp() override {
    const auto politica = politica_con_control(red, llaves(3).publica);
    equipo.emplace(miembro(llaves(2), estado_con(red, {politica})));
    control.emplace(miembro(llaves(3), estado_con(red, {politica})));
    hacia_control = unir(*equipo, *control);
  }
  std::vector<proto::Evento> en_el_monitor() const {
    std::vector<proto::Evento> r;
    for (const auto& a : control->entorno->avisos)
      if (const auto* e = a.aviso.si<proto::TipoAviso::Evento>()) r.push_back(*e);
    return r;
  }

  RedDePrueba red;
  std::optional<Miembro> equipo, control;
  std::shared_ptr<ConexionModelo> hacia_control;
};

TEST_F(Eventos, LosEventosLleganAlMonitorDelControlYSeConfirman) {
  for (int i = 0; i < 3; ++i) encolar_para_control(*equipo->plano, evento(TipoEvento::DeclaracionRechazada, "motivo " + std::to_string(i)));
  vaciar();
  const auto recibidos = en_el_monitor();
  ASSERT_EQ(recibidos.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(recibidos[i].detalle, "motivo " + std::to_string(i));
    // `evento` leaves the origin empty, so the id seen here was filled in on the way.
    EXPECT_EQ(recibidos[i].origen, equipo->llaves.bytes());
  }
  // El control contestó con lo recibido: la cola del equipo queda vacía.
  EXPECT_TRUE(equipo->plano->cola.pendientes.empty());
  // Numbering goes on after the queue empties: 0, 1 and 2 are confirmed and the next event will be
  // 3.
  EXPECT_EQ(equipo->plano->cola.primero, 3u);
  // Cada evento reenvió la cola entera hasta entonces: 1 + 2 + 3, sin repetidos en el monitor.
  EXPECT_EQ(equipo->entorno->por_enlace.size(), 3u);
}

TEST_F(Eventos, ElEvento257EmpujaAlMasViejoYElControlCuentaElHueco) {
  equipo->entorno->enlace_lleno = true;  // nada sale mientras se llena la cola
  for (int i = 0; i < 257; ++i) encolar_para_control(*equipo->plano, evento(TipoEvento::DeclaracionRechazada, std::to_string(i)));
  EXPECT_EQ(equipo->plano->cola.primero, 1u);
  // El control ya vio a este equipo en esta ejecución y espera el 0.
  control->plano->cuentas[equipo->id()] = CuentaEventos{true, equipo->entorno->epoca(), 0, 0, 0};
  equipo->entorno->enlace_lleno = false;
  // Linking to the control node sends what was left waiting while the link was full.
  enlazar_nodo_de_control(*equipo->plano, control->id());
  vaciar();
  const auto recibidos = en_el_monitor();
  // Un aviso de pérdida y luego los 30 del minuto.
  ASSERT_EQ(recibidos.size(), 31u);
  EXPECT_EQ(recibidos[0].tipo, TipoEvento::Perdidos);
  EXPECT_EQ(recibidos[0].perdidos, 1u);
  EXPECT_EQ(recibidos[0].origen, equipo->llaves.bytes());
  EXPECT_EQ(recibidos[1].detalle, "1");
  EXPECT_EQ(recibidos[30].detalle, "30");
  // Only numbers 1 to 30 were accepted, so the confirmation moves `primero` to 31 and the other
  // 226 events stay queued.
  EXPECT_EQ(equipo->plano->cola.primero, 31u);

  // El resto, al minuto siguiente y en tandas de 30.
  control->entorno->adelanto += 60s;
  // With the clock a minute ahead there is quota again, and linking resends the queue. Events 31
  // to 60 join the earlier 31 entries, making 61, with no second loss notice.
  enlazar_nodo_de_control(*equipo->plano, control->id());
  vaciar();
  EXPECT_EQ(en_el_monitor().size(), 61u);
  EXPECT_EQ(equipo->plano->cola.primero, 61u);
}

TEST_F(Eventos, ElControlNoEncolaLosSuyosYSoloAtiendeEventosSiEsElControl) {
  encolar_para_control(*control->plano, evento(TipoEvento::DeclaracionRechazada));
  EXPECT_TRUE(control->plano->cola.pendientes.empty());
  EXPECT_TRUE(control->entorno->por_enlace.empty());

  // Un equipo que no es el control ignora los `Eventos` que le lleguen.
  auto hacia_equipo = std::static_pointer_cast<ConexionModelo>(control->entorno->conexiones.at(equipo->id()));
  // The batch is dropped without an error, and no `Recibidos` is sent that could make the sender
  // discard its events.
  auto r = correr(recibir_eventos(equipo->plano, control->id(), hacia_equipo, mensaje(1, 0, 2)));
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(equipo->entorno->avisos.empty());
  EXPECT_TRUE(hacia_equipo->enviados.empty());
}

TEST_F(Eventos, NumerosFueraDeRangoNiSeReenvianNiSeConfirman) {
  auto hacia_equipo = std::static_pointer_cast<ConexionModelo>(control->entorno->conexiones.at(equipo->id()));
  // One event numbered max would make the next number overflow, so the whole batch fails before
  // anything is forwarded.
  auto r = correr(recibir_eventos(control->plano, equipo->id(), hacia_equipo,
                                  mensaje(1, std::numeric_limits<std::uint64_t>::max(), 1)));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "eventos con números fuera de rango");
  EXPECT_TRUE(control->entorno->avisos.empty());
  EXPECT_TRUE(hacia_equipo->enviados.empty());
}

TEST_F(Eventos, ReenvioTrasConfirmarYUnParQueReinicia) {
  auto hacia_equipo = std::static_pointer_cast<ConexionModelo>(control->entorno->conexiones.at(equipo->id()));
  // An `ASSERT_TRUE` that fails in here leaves only the lambda; the test body goes on.
  const auto recibir = [&](proto::Eventos m) {
    auto r = correr(recibir_eventos(control->plano, equipo->id(), hacia_equipo, std::move(m)));
    ASSERT_TRUE(r.ok());
  };
  recibir(mensaje(1, 0, 5));
  // This repeats 0 to 4 and adds 5 to 9, so the monitor holds 10 events rather than 15 and the
  // second confirmation asks for 10.
  recibir(mensaje(1, 0, 10));
  auto recibidos = en_el_monitor();
  ASSERT_EQ(recibidos.size(), 10u);
  EXPECT_EQ(recibidos[5].detalle, "5");
  ASSERT_EQ(hacia_equipo->enviados.size(), 2u);
  EXPECT_EQ(hacia_equipo->enviados[1].mensaje.de<TM::Recibidos>().siguiente, 10u);

  // Una ejecución nueva del equipo empieza en 0 y no se cuenta nada como perdido.
  recibir(mensaje(2, 0, 2));
  recibidos = en_el_monitor();
  ASSERT_EQ(recibidos.size(), 12u);
  EXPECT_EQ(recibidos[10].tipo, TipoEvento::Conectado);
  EXPECT_EQ(hacia_equipo->enviados[2].mensaje.de<TM::Recibidos>().epoca, 2u);

  // Un detalle de 500 caracteres llega con 300.
  auto largo = mensaje(2, 2, 1);
  // Events 0 and 1 of epoch 2 are already in, so starting at 2 leaves neither a gap nor a repeat
  // and only the length of the detail is tested.
  largo.eventos[0].detalle = std::string(500, 'x');
  recibir(largo);
  EXPECT_EQ(en_el_monitor().back().detalle, std::string(300, 'x'));
}

TEST_F(Eventos, RecibidosSoloDelControlYDeEstaEjecucion) {
  equipo->entorno->enlace_lleno = true;
  for (int i = 0; i < 5; ++i) encolar_para_control(*equipo->plano, evento(TipoEvento::DeclaracionRechazada, std::to_string(i)));
  proto::Recibidos r;
  r.siguiente = 3;
  // Three attempts differ in one thing each: a foreign epoch, then the right epoch from another
  // peer, then both right. Only the last drops 0, 1 and 2 and moves `primero` to 3.
  r.epoca = equipo->entorno->epoca() + 1;
  recibir_recibidos(*equipo->plano, control->id(), r);
  EXPECT_EQ(equipo->plano->cola.primero, 0u);
  r.epoca = equipo->entorno->epoca();
  recibir_recibidos(*equipo->plano, llaves(9).publica, r);
  EXPECT_EQ(equipo->plano->cola.primero, 0u);
  recibir_recibidos(*equipo->plano, control->id(), r);
  EXPECT_EQ(equipo->plano->cola.primero, 3u);
}

TEST_F(Eventos, AlAdoptarUnaConexionConElControlSeMandaLaCola) {
  equipo->entorno->enlace_lleno = true;
  encolar_para_control(*equipo->plano, evento(TipoEvento::DeclaracionRechazada, "x"));
  // The link is still full, so the event can arrive only because it is written straight to the
  // given connection.
  enviar_eventos_por(*equipo->plano, *hacia_control);
  vaciar();
  ASSERT_EQ(en_el_monitor().size(), 1u);
  EXPECT_TRUE(equipo->plano->cola.pendientes.empty());
}

}  // namespace
}  // namespace tavro::control::pruebas

namespace tavro::control::pruebas {
namespace {

TEST_F(Eventos, AlAdoptarSeMandaLaInfoElLatidoLosEventosYSeReconcilia) {
  // El control tiene una declaración que el equipo no; el equipo, un latido y un evento.
  ASSERT_TRUE(control->entorno->aplicar_lote({certificado(red, llaves(40), "nas")}, Procedencia{}));
  proto::Latido l;
  l.id_red = red.id_bytes();
  l.fecha = T;
  // The heartbeat is signed with the control node's key and handed in with no origin, as it did
  // not come through a peer's connection.
  recibir_latido(equipo->plano, identidad::firmar_declaracion(7, l.a_bytes(), llaves(3).semilla), std::nullopt);
  equipo->entorno->enlace_lleno = true;
  encolar_para_control(*equipo->plano, evento(TipoEvento::DeclaracionRechazada, "x"));
  // A recognisable value, looked up later in the control node's view of this device.
  equipo->entorno->info.politica = 3;
  vaciar();
  // Forgets what was sent during the preparation, so the list below holds only what adoption
  // sends.
  hacia_control->enviados.clear();

  al_adoptar(equipo->plano, control->id(), hacia_control);
  vaciar();
  std::vector<TM> tipos;
  for (const auto& m : hacia_control->enviados) tipos.push_back(m.mensaje.tipo());
  // The order is checked as well as the content. Reconciliation adds nothing to `enviados`; its
  // effect shows in the equal Merkle roots below, since the device lacked the certificate that the
  // control node had.
  EXPECT_EQ(tipos, (std::vector<TM>{TM::Info, TM::Firmado, TM::Eventos}));
  EXPECT_EQ(control->entorno->vistas.at(equipo->id())->politica, 3u);
  EXPECT_EQ(en_el_monitor().size(), 1u);
  EXPECT_EQ(equipo->entorno->hojas_merkle()->raiz(), control->entorno->hojas_merkle()->raiz());

  // Con otro miembro que no es el control, los eventos no van.
  auto otro = miembro(llaves(7), estado_con(red, {politica_con_control(red, llaves(3).publica)}));
  // This member holds the same policy, which names `llaves(3)` and not it, so it gets the info and
  // the heartbeat but no events.
  auto hacia_otro = unir(*equipo, otro);
  al_adoptar(equipo->plano, otro.id(), hacia_otro);
  vaciar();
  ASSERT_EQ(hacia_otro->enviados.size(), 2u);
  EXPECT_TRUE(hacia_otro->enviados[0].mensaje.es<TM::Info>());
  EXPECT_TRUE(hacia_otro->enviados[1].mensaje.es<TM::Firmado>());
}

}  // namespace
}  // namespace tavro::control::pruebas
