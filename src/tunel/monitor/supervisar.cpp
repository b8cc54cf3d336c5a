/*
 * Keeps one isolated network process running: the outer loop of supervisar launches it, and the
 * inner one waits in una_vuelta for the first Suceso and hands it to atender, whose Siguiente
 * decides whether to go on, relaunch or end. The data of one launch live in Supervision and are
 * rebuilt for the next, while the network state in Monitor and the wait in e.espera outlast it. A
 * pending action does not run when it is set: it stays in s.pendiente until Alarma sees its
 * deadline, and atender then stops the process and turns the action into the final result.
 */
#include "tunel/monitor/supervisar.hpp"

#include <algorithm>
#include <variant>

#include <asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include "canal/canal.hpp"
#include "identidad/declaracion.hpp"
#include "inicio/inicio.hpp"
#include "kit/intervalo.hpp"
#include "kit/plazo.hpp"
#include "kit/seleccion.hpp"
#include "kit/temporizador.hpp"
#include "registro/capas.hpp"
#include "registro/recursos.hpp"
#include "tunel/monitor/avisos.hpp"
#include "tunel/monitor/cambios.hpp"

namespace tavro::monitor {

namespace {

constexpr std::string_view DESTINO = "tavro::tunel::monitor";
using namespace std::chrono_literals;

// Una fuente de la selección que, al terminar, da su final una vez y deja de
// avisar. Sin fuente (no hay API local) nunca da nada.
template <class F>
struct Cerrable {
  using Elemento = typename F::Elemento;
  F* f = nullptr;
  bool cerrada = false;
  std::optional<Elemento> intentar() {
    if (!f || cerrada) return std::nullopt;
    auto e = f->intentar();
    // An element without a value is the end of the source. It goes through this once, which is how
    // the loop learns that the channel closed; left open, the source could be ready again on every
    // turn.
    if (e && !*e) cerrada = true;
    return e;
  }
  void apuntar(kit::Espera* e) {
    if (f && !cerrada) f->apuntar(e);
  }
  // No look at cerrada here: intentar may have closed the source after apuntar registered the
  // wait, and that wait still has to be taken off.
  void quitar(kit::Espera* e) {
    if (f) f->quitar(e);
  }
};

// El plazo de la acción pendiente: sin acción, nunca vence. Se vuelve a
// armar en cada vuelta, así que ve la acción que se puso en la anterior.
struct Alarma {
  using Elemento = kit::Instante;
  const std::optional<Pendiente>* pendiente;
  kit::Temporizador temporizador;
  std::optional<Elemento> intentar() {
    if (*pendiente && temporizador.reloj().ahora() >= (*pendiente)->plazo) return (*pendiente)->plazo;
    return std::nullopt;
  }
  void apuntar(kit::Espera* e) {
    if (*pendiente) temporizador.armar((*pendiente)->plazo, [e] { e->avisar(); });
  }
  void quitar(kit::Espera*) { temporizador.cancelar(); }
};

struct TicSalud {};
struct Trama {
  std::optional<proto::Bytes> trama;  // nada: el canal terminó
};
struct Peticion {
  api::PeticionLocal peticion;
};
struct TicRecarga {};
struct PlazoVencido {};
struct Senal {
  bool recarga;
};
struct FinDelProceso {
  sandbox::ResultadoDeEspera salida;
};
struct Nada {};  // la rama se abandonó
using Suceso = std::variant<TicSalud, Trama, Peticion, TicRecarga, PlazoVencido, Senal, FinDelProceso, Nada>;

kit::Tarea<Suceso> rama_fuentes(kit::Intervalo& salud, Cerrable<kit::Receptor<proto::Bytes>>& tramas,
                                Cerrable<api::ColaDePeticiones>& peticiones, kit::Intervalo& recarga,
                                Alarma& alarma) {
  // By default asio throws at the next co_await of a cancelled coroutine. Here losing to another
  // branch is normal, so the throw is turned off and the branch ends with Nada.
  co_await asio::this_coro::throw_if_cancelled(false);
  // The index in the result follows the order of these arguments, so adding or moving a source
  // means changing the cases below; default stands for the fifth, alarma.
  auto e = co_await kit::elegir(salud, tramas, peticiones, recarga, alarma);
  if (e.cancelada()) co_return Nada{};
  switch (e->index()) {
    case 0: co_return TicSalud{};
    case 1: co_return Trama{std::move(std::get<1>(*e))};
    case 2: {
      auto& p = std::get<2>(*e);
      if (!p) co_return Nada{};  // la API se cerró: la rama ya no da más
      co_return Peticion{std::move(*p)};
    }
    case 3: co_return TicRecarga{};
    default: co_return PlazoVencido{};
  }
}

kit::Tarea<Suceso> rama_senal(const std::function<kit::Tarea<bool>()>& esperar) {
  co_await asio::this_coro::throw_if_cancelled(false);
  const bool recarga = co_await esperar();
  // Abandonada, `esperar_senal` da «parada»: no vale nada.
  if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) co_return Nada{};
  co_return Senal{recarga};
}

kit::Tarea<Suceso> rama_fin(ProcesoVigilado& proceso) {
  co_await asio::this_coro::throw_if_cancelled(false);
  auto salida = co_await proceso.esperar();
  // An abandoned wait gives no real exit, and taking it for one would relaunch while the process
  // is still alive.
  if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) co_return Nada{};
  co_return FinDelProceso{std::move(salida)};
}

kit::Tarea<Suceso> una_vuelta(kit::Intervalo& salud, Cerrable<kit::Receptor<proto::Bytes>>& tramas,
                              Cerrable<api::ColaDePeticiones>& peticiones, kit::Intervalo& recarga, Alarma& alarma,
                              const std::function<kit::Tarea<bool>()>& esperar, ProcesoVigilado& proceso) {
  using namespace asio::experimental::awaitable_operators;
  // The first branch to finish cancels the other two, and the co_await returns once all three have
  // ended, so no branch outlives the references it holds.
  auto r = co_await (rama_fuentes(salud, tramas, peticiones, recarga, alarma) || rama_senal(esperar) ||
                     rama_fin(proceso));
  co_return std::visit([](auto& s) { return Suceso(std::move(s)); }, r);
}

// Lo que sigue a un suceso.
struct Seguir {};
struct Perdido {};  // esperar su final con plazo y relanzar tras la espera
// Goes straight to the wait, without esperar_perdido, so whoever returns it must have dealt with
// the end of the process first.
struct Relanzar {
  std::string motivo;
};
using Siguiente = std::variant<Seguir, Perdido, Relanzar, FinSupervision>;

kit::Tarea<Siguiente> atender_peticion(Supervision& s, api::PeticionLocal p) {
  // Taken before the type is looked at, so refused requests and reloads use up a number too. The
  // first is 1, and the count starts again with each launch.
  const auto id = ++s.siguiente_peticion;
  using T = proto::TipoPeticion;
  proto::Orden orden;
  switch (p.peticion.peticion.tipo()) {
    case T::Recargar: {
      if (!p.es_admin) {
        proto::RespuestaApi r;
        r.error = "solo root puede recargar el servicio";
        (void)p.responder.enviar(std::move(r));
        co_return Seguir{};
      }
      const bool bien = co_await recargar_estado(s);
      (void)p.responder.enviar(proto::RespuestaApi{});
      if (!bien) co_return Perdido{};
      co_return Seguir{};
    }
    case T::Estado: orden.orden.poner<proto::TipoOrden::PideSituacion>(id); break;
    case T::Ping: {
      auto& ping = orden.orden.poner<proto::TipoOrden::Ping>();
      ping.id = id;
      ping.equipo = p.peticion.peticion.de<T::Ping>();
      break;
    }
    case T::Ninguno: co_return Seguir{};  // el servidor no entrega peticiones vacías
  }
  // Drops the entries whose asker has gone; otherwise a process that never answers would make the
  // map grow with each request.
  std::erase_if(s.respuestas_pendientes, [](const auto& par) { return par.second.receptor_ido(); });
  s.respuestas_pendientes.insert_or_assign(id, std::move(p.responder));
  if (!(co_await canal::enviar_orden(s.proceso->canal().escritor, orden)).ok()) co_return Perdido{};
  co_return Seguir{};
}

// Needs s.pendiente to be set, which holds because Alarma gives a deadline only when there is one.
// CambiarRed hands over the state it carries, whereas Reiniciar goes on with a copy of the
// monitor's own.
FinSupervision fin_de_la_accion(Supervision& s) {
  return std::visit(
      [&](auto& a) -> FinSupervision {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, Salir>) return Fuera{a.situacion};
        else if constexpr (std::is_same_v<A, CambiarRed>) return Reinicio{std::move(a.estado)};
        else return Reinicio{s.monitor.estado};
      },
      s.pendiente->accion);
}

kit::Tarea<Siguiente> atender(Supervision& s, Suceso suceso) {
  if (std::holds_alternative<TicSalud>(suceso)) {
    if (const auto r = registro::medir_recursos())
      TAVRO_INFO(DESTINO, "salud del monitor", registro::campo("memoria_kib", r->memoria_kib),
                 registro::campo("abiertos", r->abiertos));
    co_return Seguir{};
  }
  if (auto* senal = std::get_if<Senal>(&suceso)) {
    if (!senal->recarga) {
      TAVRO_INFO(DESTINO, "apagando");
      co_await s.proceso->terminar();
      co_return FinSupervision{Parada{}};
    }
    TAVRO_INFO(DESTINO, "recargando el estado de disco");
    if (!co_await recargar_estado(s)) co_return Perdido{};
    co_return Seguir{};
  }
  if (auto* fin = std::get_if<FinDelProceso>(&suceso)) co_return Relanzar{sandbox::explicar_salida(fin->salida)};
  if (auto* trama = std::get_if<Trama>(&suceso)) {
    // An ended channel does not mean an ended process: it may still be alive, so it goes to
    // esperar_perdido.
    if (!trama->trama) co_return Perdido{};
    auto aviso = proto::Aviso::decodificar(*trama->trama);
    if (!aviso.ok()) {
      const auto error = Error::mensaje("mensaje interno mal codificado", Categoria::datos_invalidos)
                             .sobre(std::move(aviso).error().a_error());
      // esperar() has no deadline here, so it is called only if the call to end the process
      // succeeded.
      if (s.proceso->terminar_trabajo(1).ok()) (void)co_await s.proceso->esperar();
      co_return Relanzar{fmt::format("violó el protocolo interno ({})", error.texto())};
    }
    if (aviso->aviso.tipo() == proto::TipoAviso::Ninguno) {
      TAVRO_AVISO(DESTINO, "mensaje vacío del proceso de red: ignorado");
      co_return Seguir{};
    }
    atender_aviso(s, std::move(aviso).valor());
    co_return Seguir{};
  }
  if (auto* p = std::get_if<Peticion>(&suceso)) co_return co_await atender_peticion(s, std::move(p->peticion));
  if (std::holds_alternative<TicRecarga>(suceso)) {
    if (!co_await recargar_estado(s)) co_return Perdido{};
    co_return Seguir{};
  }
  if (std::holds_alternative<PlazoVencido>(suceso)) {
    co_await s.proceso->terminar();
    co_return fin_de_la_accion(s);
  }
  co_return Seguir{};
}

// La espera antes de relanzar, atenta solo a la parada.
kit::Tarea<bool> esperar_o_parar(kit::Duracion espera, const std::function<kit::Tarea<bool>()>& esperar_senal) {
  using namespace asio::experimental::awaitable_operators;
  // The temporary closure lives until this co_await is over, so its coroutine can use the captures
  // throughout. A reload only goes round the inner loop again, and API requests are not read
  // during this wait.
  auto r = co_await (kit::dormir(espera) || [&]() -> kit::Tarea<bool> {
    co_await asio::this_coro::throw_if_cancelled(false);
    for (;;) {
      const bool recarga = co_await esperar_senal();
      if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) co_return true;
      if (!recarga) co_return false;  // parada
    }
  }());
  co_return r.index() == 0 || std::get<1>(r);
}

}  // namespace

kit::Duracion espera_siguiente(kit::Duracion espera) {
  return std::min<kit::Duracion>(espera * 2, ESPERA_MAXIMA);
}

kit::Duracion espera_antes_de_relanzar(kit::Duracion espera, kit::Duracion vida) {
  return vida > VIDA_QUE_REINICIA_LA_ESPERA ? kit::Duracion(PRIMERA_ESPERA) : espera;
}

AjustesDeEnlace ajustes_de_enlace(const identidad::EstadoRed& estado) {
  // Without a policy both fields are empty, so the first policy that sets either one counts as a
  // change and causes a relaunch.
  if (!estado.politica()) return {};
  return {estado.politica()->ajustes.relay, estado.politica()->ajustes.descubrimiento};
}

kit::Tarea<sandbox::ResultadoDeEspera> esperar_perdido(ProcesoVigilado& proceso) {
  // Un hijo que dejó de leer su canal pero sigue vivo no termina solo: sin
  // este plazo el servicio se quedaría aquí para siempre, sin API.
  auto salida = co_await kit::con_plazo(PLAZO_DEL_PERDIDO, proceso.esperar());
  if (salida) co_return std::move(*salida);
  (void)proceso.terminar_trabajo(1);
  // The first esperar() was abandoned at the deadline, which ProcesoVigilado allows; this second
  // one has no limit and relies on the line above to end the process.
  co_return co_await proceso.esperar();
}

kit::Tarea<Resultado<FinSupervision>> supervisar(EntradasSupervision e) {
  const auto ejecutor = co_await asio::this_coro::executor;
  auto& m = e.monitor;
  for (;;) {
    // Lanzamiento.
    const auto ajustes = ajustes_de_enlace(m.estado);
    proto::Inicio inicio;
    inicio.config = config_de_red(e.configuracion);
    inicio.llave.assign(e.llave.begin(), e.llave.end());
    auto& rol = inicio.rol.poner<proto::TipoRol::Red>();
    rol.estado = m.estado.a_mensaje();
    rol.ipv4 = e.ipv4_instalada;
    auto lanzado = co_await e.lanzadera.lanzar(std::move(inicio));
    // A failed launch is not retried: the error ends the supervision and goes to the caller.
    if (!lanzado.ok()) co_return std::move(lanzado).error();
    const auto lanzamiento = kit::ahora(ejecutor);

    // ajustes was read before the co_await of the launch, so a change of settings that arrived
    // meanwhile would still show as a difference from ajustes_al_lanzar.
    Supervision s{.recursos_enviados = {},
                  .ajustes_al_lanzar = ajustes,
                  .pendiente = {},
                  .configuracion = e.configuracion,
                  .monitor = m,
                  .respuestas_pendientes = {},
                  .declaraciones_conocidas = {},
                  .equipo_propio = e.equipo,
                  .siguiente_peticion = 0,
                  .ipv4_al_lanzar = e.ipv4_en_la_red,
                  .proceso = std::move(lanzado).valor(),
                  .ejecutor = ejecutor};
    for (const auto* f : m.estado.declaraciones_vigentes())
      s.declaraciones_conocidas.insert(identidad::hash_de_declaracion(*f));

    kit::Intervalo recarga(ejecutor, 60s, false);
    kit::Intervalo salud(ejecutor, 600s, true);
    // The sources point into s and into the monitor, so they are declared after s and die before
    // it. Being new on each launch, tramas starts open again on the new channel.
    Cerrable<kit::Receptor<proto::Bytes>> tramas{&s.proceso->canal().tramas};
    Cerrable<api::ColaDePeticiones> peticiones{m.peticiones};
    Alarma alarma{&s.pendiente, kit::Temporizador(ejecutor)};

    std::optional<std::string> motivo;  // el proceso terminó: se relanza tras la espera
    bool perdido = false;
    for (;;) {
      auto suceso = co_await una_vuelta(salud, tramas, peticiones, recarga, alarma, e.esperar_senal, *s.proceso);
      auto siguiente = co_await atender(s, std::move(suceso));
      if (auto* fin = std::get_if<FinSupervision>(&siguiente)) co_return std::move(*fin);
      if (std::holds_alternative<Perdido>(siguiente)) {
        perdido = true;
        break;
      }
      if (auto* r = std::get_if<Relanzar>(&siguiente)) {
        motivo = std::move(r->motivo);
        break;
      }
      // Los ajustes de enlace: si cambiaron y nada está pendiente, se relanza ya.
      if (!s.pendiente && ajustes_de_enlace(m.estado) != s.ajustes_al_lanzar) {
        co_await s.proceso->terminar();
        TAVRO_INFO(DESTINO, fmt::format("{}: se relanza el proceso de red",
                                        "la política cambió los relays o el descubrimiento"));
        e.espera = PRIMERA_ESPERA;
        break;
      }
    }
    if (!perdido && !motivo) continue;  // relanzamiento inmediato
    if (perdido) motivo = sandbox::explicar_salida(co_await esperar_perdido(*s.proceso));

    // Relanzamiento tras la espera.
    e.espera = espera_antes_de_relanzar(e.espera, kit::ahora(ejecutor) - lanzamiento);
    TAVRO_AVISO(DESTINO,
                fmt::format("el proceso de red terminó: {}; se relanza en {} s", *motivo,
                            std::chrono::duration_cast<std::chrono::seconds>(e.espera).count()));
    if (!co_await esperar_o_parar(e.espera, e.esperar_senal)) co_return FinSupervision{Parada{}};
    // Doubled only after the wait has been served, so the first death waits 1 s and the second 2.
    // e.espera is a reference, so the caller keeps the value reached.
    e.espera = espera_siguiente(e.espera);
  }
}

}  // namespace tavro::monitor
