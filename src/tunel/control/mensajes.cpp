/*
 * Turns one control message from a peer into its effect on this process and, for the types that
 * ask for something, into the bytes of a reply. Bytes are decoded, then a switch on the message
 * type hands the payload to the event, heartbeat, Merkle or info code, which reaches the rest of
 * the process through the plan's environment. The result has three outcomes to keep apart: an
 * error, an empty optional when there is nothing to write back, or an encoded reply.
 */
#include "tunel/control/mensajes.hpp"

#include "tunel/control/eventos_control.hpp"
#include "tunel/control/latido.hpp"
#include "tunel/control/plano.hpp"
#include "tunel/control/respuestas.hpp"

namespace tavro::control {

void recibir_info(PlanoControl& plano, const Id& par, ConexionControl& conexion, const proto::Info& info) {
  auto& entorno = plano.entorno();
  const auto ajustes = entorno.ajustes_de_control();
  if (ajustes.version_minima) {
    // A peer that reports no version is compared as a default `Version{}`, and the event then
    // carries that default.
    const proto::Version version = info.version.value_or(proto::Version{});
    if (version < *ajustes.version_minima) {
      proto::Evento e;
      e.tipo = ajustes.excluir_viejas ? proto::TipoEvento::VersionCortada : proto::TipoEvento::VersionBaja;
      e.equipo.assign(par.begin(), par.end());
      e.version = version;
      e.minima = ajustes.version_minima;
      entorno.anotar_evento(e);
      // Closing does not end the function: the event is already recorded, and the info is still
      // stored for a peer that has just been cut off.
      if (ajustes.excluir_viejas) conexion.cerrar(CIERRE_VERSION_MINIMA, MOTIVO_VERSION_MINIMA);
    }
  }
  (void)entorno.guardar_info(par, info);
}

// Parameters are taken by value so that the coroutine frame owns them while it is suspended.
kit::Tarea<Resultado<std::optional<proto::Bytes>>> atender(Plano plano, Id par, Conexion conexion,
                                                          proto::Mensaje mensaje) {
  using T = proto::TipoMensaje;
  using Respuesta = std::optional<proto::Bytes>;
  auto& entorno = plano->entorno();
  auto& m = mensaje.mensaje;
  switch (m.tipo()) {
    case T::Ninguno:
      co_return Error::mensaje("mensaje vacío");
    case T::Info:
      recibir_info(*plano, par, *conexion, m.de<T::Info>());
      co_return Respuesta{};
    case T::PideInfo: {
      proto::Mensaje eco;
      auto& e = eco.mensaje.poner<T::Eco>();
      e.ping = m.de<T::PideInfo>();
      e.info = entorno.info_propia();
      co_return Respuesta{eco.a_bytes()};
    }
    case T::Lote:
      // The peer table is refreshed only when `aplicar_lote` returns true.
      if (entorno.aplicar_lote(std::move(m.de<T::Lote>().declaraciones), Procedencia{Procedencia::Tipo::de_equipo, par}))
        entorno.actualizar_tabla_equipos();
      co_return Respuesta{};
    case T::Ramas: {
      const auto hojas = entorno.hojas_merkle();
      auto nodos = nodos_de_ramas(hojas->hojas, m.de<T::Ramas>());
      if (!nodos.ok()) co_return std::move(nodos).error();
      co_return Respuesta{nodos->a_bytes()};
    }
    case T::PideDeclaraciones: {
      const auto hojas = entorno.hojas_merkle();
      auto lote = declaraciones_pedidas(*hojas, m.de<T::PideDeclaraciones>());
      if (!lote.ok()) co_return std::move(lote).error();
      co_return Respuesta{lote->a_bytes()};
    }
    case T::Eco:
      // Un eco solo tiene sentido como respuesta.
      co_return Respuesta{};
    case T::Eventos: {
      // The confirmation travels as a separate `Recibidos` message over `conexion`, so this stream
      // gets no reply.
      auto hecho = co_await recibir_eventos(plano, par, conexion, std::move(m.de<T::Eventos>()));
      if (!hecho.ok()) co_return std::move(hecho).error();
      co_return Respuesta{};
    }
    case T::Recibidos:
      recibir_recibidos(*plano, par, m.de<T::Recibidos>());
      co_return Respuesta{};
    case T::Firmado:
      recibir_latido(plano, m.de<T::Firmado>(), OrigenLatido{par, conexion});
      co_return Respuesta{};
  }
  // Each case returns, so only a type value outside the switch gets here.
  co_return Error::mensaje("mensaje vacío");
}

kit::Tarea<Resultado<std::optional<proto::Bytes>>> atender_bytes(Plano plano, Id par, Conexion conexion,
                                                                proto::Bytes bytes) {
  auto mensaje = proto::Mensaje::decodificar(bytes).a_resultado();
  if (!mensaje.ok()) co_return std::move(mensaje).error();
  auto respuesta = co_await atender(std::move(plano), par, std::move(conexion), std::move(mensaje).valor());
  co_return respuesta;
}

}  // namespace tavro::control
