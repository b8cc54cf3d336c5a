/*
 * Serves one registered peer connection until it ends. Three receive loops run beside a path
 * watcher: datagrams are filtered and written in place, while each accepted stream gets its own
 * detached task, for a packet or a control message. The watcher updates the member's entry in the
 * shared views and emits an event when the path switches between direct and relay. When either
 * side ends, the closing reason is logged.
 */
#include "tunel/red/enlace/tarea_conexion.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include "kit/intervalo.hpp"
#include "registro/capas.hpp"
#include "tavro/id_corto.hpp"
#include "tunel/red/enlace/enlace.hpp"
#include "tunel/red/enlace/filtro.hpp"
#include "tunel/red/enlace/mensajes.hpp"

namespace tavro::enlace {

namespace {

constexpr std::string_view DESTINO = "tavro::tunel::enlace";

kit::Tarea<void> leer_paquete_stream(red::Contexto ctx, red::ListaDirecciones direcciones, nexo::StreamRecepcion s) {
  auto b = co_await s.leer_hasta_el_final(MAX_PAQUETE_STREAM);
  if (!b) co_return;  // largo de más, reiniciado o cortado: se suelta sin más
  co_await filtrar_y_escribir(ctx, direcciones, std::move(*b));
}

kit::Tarea<void> datagramas(red::ConexionEnlace c, red::Contexto ctx, red::ListaDirecciones direcciones) {
  for (;;) {
    auto d = co_await c.conexion.recibir_datagrama();
    if (!d) co_return;
    // Se espera a que el escritor lo tome: una tubería llena frena esta
    // conexión y no las demás.
    co_await filtrar_y_escribir(ctx, direcciones, std::move(*d));
  }
}

kit::Tarea<void> streams_de_paquetes(red::ConexionEnlace c, red::Contexto ctx, red::ListaDirecciones direcciones) {
  for (;;) {
    auto s = co_await c.conexion.aceptar_uni();
    if (!s) co_return;
    // A slow stream holds up only its own task and the loop returns to accepting, so packets from
    // different streams may be written out of order.
    kit::lanzar(ctx->ejecutor, leer_paquete_stream(ctx, direcciones, std::move(*s)));
  }
}

kit::Tarea<void> streams_de_mensajes(red::ConexionEnlace c, red::Contexto ctx, red::IdEquipo equipo) {
  for (;;) {
    auto s = co_await c.conexion.aceptar_bidi();
    if (!s) co_return;
    kit::lanzar(ctx->ejecutor, leer_mensaje(ctx, equipo, c, std::move(*s)));
  }
}

kit::Tarea<void> vigilar_camino(red::ConexionEnlace c, red::Contexto ctx, red::IdEquipo equipo) {
  kit::Intervalo tic(ctx->ejecutor, ctx->tiempos.vigia_camino, true);
  for (;;) {
    if (c.conexion.motivo_cierre()) co_return;
    const auto t = co_await tic.siguiente();
    if (t.cancelada()) co_return;
    const auto camino = red::camino_de_conexion(c);
    if (!camino) continue;
    std::optional<std::uint8_t> antes;
    const std::uint8_t ahora = camino->relay ? 1 : 0;
    {
      // The lock covers just the exchange of old and new class; it is released before the event is
      // offered.
      std::lock_guard cerrojo(ctx->m_vistas);
      if (auto v = ctx->vistas.find(equipo); v != ctx->vistas.end()) {
        v->second.visto = ctx->almacen->ahora();
        antes = v->second.clase_camino;
        v->second.clase_camino = ahora;
      }
    }
    // De "sin camino" a un camino no es un cambio que contar.
    if (antes && *antes <= 1 && *antes != ahora) {
      proto::Evento e;
      e.tipo = proto::TipoEvento::CambioDeCamino;
      e.equipo.assign(equipo.begin(), equipo.end());
      e.camino = ahora == 1 ? proto::Camino::Relay : proto::Camino::Directo;
      ctx->almacen->ofrecer_evento(std::move(e));
    }
  }
}

}  // namespace

kit::Tarea<void> tarea_conexion(red::ConexionEnlace c, red::Contexto ctx, red::ListaDirecciones direcciones,
                                red::IdEquipo equipo) {
  using namespace asio::experimental::awaitable_operators;
  // The receive side is done only when all three loops have returned, while the watcher can end
  // the wait alone; whichever side finishes first cancels the other.
  co_await ((datagramas(c, ctx, direcciones) && streams_de_paquetes(c, ctx, direcciones) &&
             streams_de_mensajes(c, ctx, equipo)) ||
            vigilar_camino(c, ctx, equipo));
  contar_conexiones(ctx, equipo, false);
  const auto motivo = c.conexion.motivo_cierre();
  TAVRO_DEPURAR(DESTINO, "conexión cerrada", registro::campo("equipo", id_corto(equipo)),
                registro::campo("motivo", motivo ? motivo->texto() : std::string("ninguno")));
}

}  // namespace tavro::enlace
