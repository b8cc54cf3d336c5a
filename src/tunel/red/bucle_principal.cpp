/*
 * Keeps the network process at work by running four coroutines side by side; the first to finish
 * ends the others and gives the reason. One answers DNS or routes the packets from the interface,
 * one carries out the monitor's orders, one writes notices to the monitor, and one waits for the
 * stop signal. They share the context and the queues held in the frame of bucle_principal. Batches
 * that came from the monitor are recognised by their origin and not sent back to it.
 */
#include "tunel/red/bucle_principal.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <variant>

#include <asio/experimental/awaitable_operators.hpp>

#include "canal/lotes.hpp"
#include "kit/seleccion.hpp"
#include "registro/capas.hpp"
#include "tunel/red/enlace/mensajes.hpp"
#include "tunel/red/servidor_dns.hpp"
#include "tunel/red/tabla_equipos.hpp"

namespace tavro::red {

namespace {

constexpr std::string_view DESTINO = "tavro::tunel::red";

Error error_de_interfaz(Error e) { return std::move(e).contexto("error al leer de la interfaz"); }

bool es_de_un_puerto_propio(const ContextoRed& ctx, std::span<const std::uint8_t> p) {
  const auto puerto = puerto_origen_udp(p);
  return puerto && std::find(ctx.puertos_propios.begin(), ctx.puertos_propios.end(), *puerto) !=
                       ctx.puertos_propios.end();
}

kit::Tarea<void> contestar_dns(const Contexto& ctx, const Paquete& p) {
  const auto zona = ctx->zona_actual();  // una referencia; la zona no se copia
  auto respuesta = responder_paquete_dns(p, *zona);
  if (!respuesta) co_return;
  // La única escritura del bucle que espera hueco en la tubería.
  auto r = co_await ctx->tun.escribir(std::move(*respuesta));
  if (!r)
    TAVRO_TRAZA(DESTINO, fmt::format("no se pudo escribir la respuesta DNS en la interfaz: {}", r.error().texto()));
}

kit::Tarea<FinBucle> rama_paquetes(Contexto ctx, kit::Receptor<Paquete>& cola) {
  const auto dns = DireccionIp::v6(ctx->dns);
  for (;;) {
    // Taking what is already queued avoids a wait. The outer optional says whether there was
    // anything to take; the inner one is empty once the queue has closed.
    auto e = cola.intentar();
    if (!e) {
      auto siguiente = co_await cola.recibir();
      if (siguiente.cancelada()) co_return FinBucle{};  // otra rama terminó antes
      e.emplace(std::move(*siguiente));
    }
    if (!*e)
      co_return FinBucle{FinBucle::Rama::paquetes, error_de_interfaz(Error::de_errno(EPIPE))};
    Paquete p = std::move(**e);
    if (p.size() > MAX_PAQUETE)
      co_return FinBucle{FinBucle::Rama::paquetes,
                         error_de_interfaz(Error::mensaje("paquete más grande que el búfer", Categoria::datos_invalidos))};
    const auto c = leer_cabecera(p);
    if (!c) continue;
    // Checked before the own-port filter, so a packet to the DNS address is answered whatever port
    // it comes from and is never routed.
    if (c->destino == dns) {
      co_await contestar_dns(ctx, p);
      continue;
    }
    if (es_de_un_puerto_propio(*ctx, p)) continue;  // lo que sale del propio endpoint haría un bucle
    enrutar_paquete(ctx, c->destino, std::move(p));
  }
}

void atender_orden(const Contexto& ctx, proto::Orden& o) {
  using T = proto::TipoOrden;
  switch (o.orden.tipo()) {
    case T::Ninguno:
    case T::Respuesta:  // solo para los papeles de invitar y unirse
      return;
    case T::Lote:
      // The origin mark lets rama_avisos tell these batches from others and not echo them. The
      // device table is renewed only when the store returns true.
      if (ctx->almacen->aplicar_lote(std::move(o.orden.de<T::Lote>().declaraciones), OrigenLote::del_monitor()))
        actualizar_tabla_equipos(ctx);
      return;
    case T::PideSituacion: {
      proto::Aviso a;
      a.aviso.poner<proto::TipoAviso::Situacion>(construir_situacion(*ctx, o.orden.de<T::PideSituacion>()));
      (void)ctx->avisos.intentar_enviar(std::move(a));  // lleno: el monitor agotará su espera
      return;
    }
    case T::Ping:
      if (ctx->ganchos.ping) ctx->ganchos.ping(ctx, o.orden.de<T::Ping>());
      return;
    case T::Recursos: {
      ctx->almacen->poner_recursos_vistos(std::move(o.orden.de<T::Recursos>().recursos));
      const auto info = ctx->almacen->info_propia();
      // Connections are copied under the lock and used after it is released, so no message is sent
      // from here with m_vistas held.
      std::vector<ConexionEnlace> conectadas;
      {
        std::lock_guard cerrojo(ctx->m_vistas);
        for (const auto& [_, v] : ctx->vistas)
          if (v.conexion) conectadas.push_back(*v.conexion);
      }
      for (const auto& c : conectadas) {
        proto::Mensaje m;
        m.mensaje.poner<proto::TipoMensaje::Info>(info);
        enlace::enviar_mensaje(ctx, c, std::move(m));
      }
      return;
    }
  }
}

kit::Tarea<FinBucle> rama_ordenes(Contexto ctx, ViaMonitor& monitor) {
  for (;;) {
    auto r = co_await monitor.recibir_orden();
    if (!r || !*r) co_return FinBucle{FinBucle::Rama::ordenes, {}};
    atender_orden(ctx, **r);
  }
}

std::vector<proto::Aviso> avisos_de_lotes(std::vector<std::vector<proto::Firmado>> lotes) {
  std::vector<proto::Aviso> s;
  for (auto& l : lotes) {
    proto::Aviso a;
    a.aviso.poner<proto::TipoAviso::Lote>().declaraciones = std::move(l);
    s.push_back(std::move(a));
  }
  return s;
}

// Una fuente de la selección que deja de avisar al cerrarse.
template <class Cola>
struct Cerrable {
  using Elemento = typename Cola::Elemento;
  Cola& c;
  bool cerrada = false;
  // A closed queue yields a present outer value with an empty inner one. That passes once, so the
  // consumer sees the close; from then on the source offers nothing. Otherwise the selection would
  // find the closed queue ready on every turn and spin.
  std::optional<Elemento> intentar() {
    if (cerrada) return std::nullopt;
    auto e = c.intentar();
    if (e && !*e) cerrada = true;
    return e;
  }
  void apuntar(kit::Espera* e) { if (!cerrada) c.apuntar(e); }
  // Passed on even when closed, since a wait noted before the close still has to be taken off.
  void quitar(kit::Espera* e) { c.quitar(e); }
};

kit::Tarea<FinBucle> rama_avisos(Contexto ctx, EntradasBucle& entradas, ViaMonitor& monitor) {
  Cerrable<kit::Receptor<proto::Evento>> eventos{entradas.eventos};
  Cerrable<kit::Receptor<proto::Aviso>> avisos{entradas.avisos};
  for (;;) {
    std::vector<proto::Aviso> salida;
    // The order of the sources fixes the index used in the switch: 0 novelties, 1 events, 2
    // notices. Novelties are not wrapped in Cerrable because their closing ends the branch.
    auto eleccion = co_await kit::elegir_con(ctx->almacen->semilla(), entradas.novedades, eventos, avisos);
    if (eleccion.cancelada()) co_return FinBucle{};
    auto& ev = *eleccion;
    switch (ev.index()) {
      case 0: {
        auto& n = std::get<0>(ev);
        using R = kit::Recibido<Novedad>;
        if (n.tipo == R::Tipo::cerrada) co_return FinBucle{FinBucle::Rama::avisos, {}};
        if (n.tipo == R::Tipo::retrasado) {
          // Se perdieron novedades: el monitor recibe el estado entero otra vez.
          std::vector<proto::Firmado> todas;
          ctx->almacen->con_estado([&](const identidad::EstadoRed& e) {
            for (const auto* f : e.declaraciones_vigentes()) todas.push_back(*f);
          });
          salida = avisos_de_lotes(canal::partir_en_lotes(std::move(todas)));
        } else if ((*n.valor)->origen.tipo != OrigenLote::Tipo::del_monitor) {
          salida = avisos_de_lotes((*n.valor)->lotes);
        }
        break;
      }
      case 1: {
        auto& e = std::get<1>(ev);
        if (!e) break;
        // The hook must run before the event is moved into the notice below. When this device is
        // itself the control node, nodo_de_control is empty and the event goes to the monitor
        // alone.
        if (const auto control = ctx->nodo_de_control(); control && ctx->ganchos.encolar_para_control)
          ctx->ganchos.encolar_para_control(ctx, *e);
        proto::Aviso a;
        a.aviso.poner<proto::TipoAviso::Evento>(std::move(*e));
        salida.push_back(std::move(a));
        break;
      }
      case 2: {
        auto& a = std::get<2>(ev);
        if (a) salida.push_back(std::move(*a));
        break;
      }
    }
    for (const auto& a : salida) {
      const auto escrito = co_await monitor.enviar_aviso(a);
      if (!escrito) co_return FinBucle{FinBucle::Rama::avisos, {}};
    }
  }
}

kit::Tarea<FinBucle> rama_parada(SenalesDeParada* senales) {
  // Returning at once here would win the race in bucle_principal and stop the whole loop.
  if (!senales) {
    // Sin señales, esta rama solo acaba cuando otra la abandona.
    kit::Espera nunca(co_await asio::this_coro::executor);
    (void)co_await nunca.esperar();
    co_return FinBucle{};
  }
  // A reload signal is consumed and the wait starts again; only parada leaves the loop.
  while (co_await senales->esperar() != SenalesDeParada::Senal::parada) {
  }
  co_return FinBucle{FinBucle::Rama::parada, {}};
}

// Truncates toward zero and turns negatives into 0, as they would wrap to huge unsigned values:
// 1999 ns gives 1, -5000 ns gives 0.
std::uint64_t microsegundos(std::chrono::nanoseconds d) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return us < 0 ? 0 : static_cast<std::uint64_t>(us);
}

}  // namespace

// Takes the three locks one after another, never two together, so the parts may date from slightly
// different moments. The table decides who appears: a device without a view is listed with only
// its id, and a view without a table entry is left out.
proto::Situacion construir_situacion(ContextoRed& ctx, std::uint64_t id) {
  proto::Situacion s;
  s.id = id;
  {
    std::lock_guard cerrojo(ctx.m_latido);
    s.latido = ctx.latido.fecha;
    s.sin_latido = ctx.latido.avisado;
  }
  std::vector<IdEquipo> ids;
  {
    std::lock_guard cerrojo(ctx.enlaces.m);
    for (const auto& [i, _] : ctx.enlaces.tabla.equipos) ids.push_back(i);
  }
  std::lock_guard cerrojo(ctx.m_vistas);
  for (const auto& i : ids) {
    proto::Vista v;
    v.equipo.assign(i.begin(), i.end());
    if (const auto r = ctx.vistas.find(i); r != ctx.vistas.end()) {
      v.visto = r->second.visto;
      v.info = r->second.info;
      if (r->second.conexion && r->second.conexion->viva()) {
        v.conectado = true;
        if (const auto c = camino_de_conexion(*r->second.conexion)) {
          v.relay = c->relay;
          v.rtt_us = microsegundos(c->rtt);
          v.camino = c->texto;
        }
      }
    }
    s.vistas.push_back(std::move(v));
  }
  return s;
}

// The queues are taken by value so that they live in this coroutine's frame, where the branches
// refer to them; the monitor and any signals passed must outlive the call.
kit::Tarea<FinBucle> bucle_principal(Contexto ctx, EntradasBucle entradas, ViaMonitor& monitor,
                                     SenalesDeParada* senales) {
  using namespace asio::experimental::awaitable_operators;
  // The operator cancels the losing branches and waits for them to finish, so none is left using
  // the frame. The result is a variant whose alternatives are all FinBucle, hence the single
  // visitor below.
  auto fin = co_await (rama_paquetes(ctx, entradas.paquetes) || rama_ordenes(ctx, monitor) ||
                       rama_avisos(ctx, entradas, monitor) || rama_parada(senales));
  co_return std::visit([](FinBucle& f) { return std::move(f); }, fin);
}

}  // namespace tavro::red
