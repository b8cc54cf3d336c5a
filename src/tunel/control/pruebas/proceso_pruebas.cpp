// El plano de control enganchado a procesos de red de verdad, tres en un
// proceso de pruebas y unidos por nexo en loopback: se enlazan solos por ser
// vecinos de control, los que empiezan con menos declaraciones las traen
// reconciliando, el nodo de control firma su latido y los demás lo aceptan, un
// ping va y vuelve y un evento de un miembro llega al monitor del control.

#include <string>

#include "tunel/control/en_red.hpp"
#include "tunel/red/pruebas/red_en_memoria.hpp"

namespace tavro::control::pruebas {
namespace {

using red::prueba::Equipo;

class ProcesoConControl : public red::prueba::RedEnMemoria {
 protected:
  // Los enlaces miran la clase de su miembro en cada tic: más a menudo, la prueba no espera.
  ProcesoConControl() { tiempos.tic_enlace = 200ms; }

  // Arranca con el plano de control enganchado y su vigilancia del latido.
  void arrancar_con_control(Equipo& e, identidad::EstadoRed estado) {
    red::OpcionesRed opciones;
    enganchar(opciones, Secreto(e.llaves.semilla));
    arrancar(e, std::move(estado), true, opciones.ganchos);
    if (e.ctx) opciones.al_arrancar(e.ctx);
  }
  identidad::Bytes32 raiz(const Equipo& e) const { return e.ctx->almacen->hojas_merkle()->raiz(); }
};

TEST_F(ProcesoConControl, TresMiembrosSeEnlazanConvergenYSiguenAlControl) {
  auto& a = nuevo(2, "control");
  auto& b = nuevo(3, "b");
  auto& c = nuevo(4, "c");
  const auto politica = [&] {
    auto p = red.politica(1);
    p.ajustes.emplace();
    p.ajustes->control = a.llaves.bytes();
    return identidad::prueba::firmar(identidad::TipoDeclaracion::politica, p, red.raiz);
  }();
  std::vector<proto::Firmado> base{politica, certificado(a), certificado(b), certificado(c)};
  auto del_control = base;
  for (std::uint16_t i = 0; i < 40; ++i) {
    Equipo otro;
    otro.llaves = identidad::prueba::llaves(static_cast<std::uint16_t>(100 + i));
    otro.nombre = "equipo" + std::to_string(i);
    del_control.push_back(certificado(otro));
  }
  arrancar_con_control(a, estado(del_control));
  arrancar_con_control(b, estado(base));
  arrancar_con_control(c, estado(base));
  ASSERT_NE(raiz(b), raiz(a));

  // Nadie manda paquetes: se enlazan por ser objetivos de control y, al
  // adoptar la conexión, reconcilian.
  ASSERT_TRUE(esperar([&] { return raiz(b) == raiz(a) && raiz(c) == raiz(a); }, 30s));
  EXPECT_EQ(b.ctx->almacen->con_estado([](const identidad::EstadoRed& e) { return e.miembros().size(); }), 43u);

  // El control firmó su latido al arrancar y los demás lo aceptaron.
  ASSERT_TRUE(esperar([&] {
    std::lock_guard cb(b.ctx->m_latido);
    std::lock_guard cc(c.ctx->m_latido);
    return b.ctx->latido.fecha == identidad::prueba::T && c.ctx->latido.fecha == identidad::prueba::T;
  }));

  // Un ping de b al control vuelve con la Info del control.
  proto::Orden orden;
  auto& ping = orden.orden.poner<proto::TipoOrden::Ping>();
  ping.id = 77;
  ping.equipo = a.llaves.bytes();
  ASSERT_EQ(b.ordenes.intentar_enviar(orden), kit::Envio::enviado);
  std::optional<proto::Pong> pong;
  ASSERT_TRUE(esperar([&] {
    for (auto& av : avisos(b))
      if (const auto* p = av.aviso.si<proto::TipoAviso::Pong>()) pong = *p;
    return pong.has_value();
  }));
  EXPECT_EQ(pong->id, 77u);
  EXPECT_FALSE(pong->error.has_value()) << *pong->error;
  ASSERT_TRUE(pong->info.has_value());
  EXPECT_EQ(pong->info->politica, 1u);
  EXPECT_FALSE(pong->relay);

  // Un evento de c llega al monitor del control, marcado con c.
  proto::Evento evento;
  evento.tipo = proto::TipoEvento::DeclaracionRechazada;
  evento.detalle = "una prueba";
  c.ctx->almacen->anotar_evento(evento);
  bool llego = false;
  ASSERT_TRUE(esperar([&] {
    for (auto& av : avisos(a))
      if (const auto* e = av.aviso.si<proto::TipoAviso::Evento>(); e && e->detalle == "una prueba")
        llego = e->origen == c.llaves.bytes();
    return llego;
  }));
}

// Un objetivo de control se llama al arrancar su enlace, no al primer tic:
// con tics de un minuto, el miembro ya se enlazó con el control y reconcilió
// mucho antes.
TEST_F(ProcesoConControl, ElControlSeLlamaSinEsperarAlPrimerTic) {
  tiempos.tic_enlace = 60s;
  auto& a = nuevo(2, "control");
  auto& b = nuevo(3, "b");
  const auto politica = [&] {
    auto p = red.politica(1);
    p.ajustes.emplace();
    p.ajustes->control = a.llaves.bytes();
    return identidad::prueba::firmar(identidad::TipoDeclaracion::politica, p, red.raiz);
  }();
  std::vector<proto::Firmado> base{politica, certificado(a), certificado(b)};
  auto del_control = base;
  Equipo otro;
  otro.llaves = identidad::prueba::llaves(100);
  otro.nombre = "otro";
  del_control.push_back(certificado(otro));
  arrancar_con_control(a, estado(del_control));
  arrancar_con_control(b, estado(base));
  ASSERT_NE(raiz(b), raiz(a));
  EXPECT_TRUE(esperar([&] { return raiz(b) == raiz(a); }, 20s)) << "b no llamó al control antes del primer tic";
}

}  // namespace
}  // namespace tavro::control::pruebas
