/*
 * Asks the administrator to let this machine into the network and reports the outcome over the
 * channel to the parent process. `unirse_desde_red` opens the channel, `unirse` checks the key,
 * gathers address hints and opens the endpoint, and `pedir` holds the conversation on it. Errors
 * travel back up as results, and the top level turns them into a refused answer, so success and
 * failure leave by the same `Aviso`. The endpoint is closed before that answer is sent.
 */
#include "tunel/invitacion/unirse.hpp"

#include <optional>
#include <vector>

#include "canal/canal.hpp"
#include "configuracion/pista.hpp"
#include "identidad/firma.hpp"
#include "kit/plazo.hpp"
#include "nexo/grupos.hpp"
#include "tavro/textos_fijos.hpp"
#include "tunel/invitacion/protocolo.hpp"
#include "tunel/red/endpoint.hpp"
#include "tunel/red/enlace/cierres.hpp"

namespace tavro::invitacion {

namespace {

// La conversación entera con el administrador sobre un endpoint ya abierto.
kit::Tarea<Resultado<proto::Respuesta>> pedir(nexo::Endpoint& endpoint, const nexo::IdEquipo& admin,
                                              std::vector<nexo::Direccion> pistas, const proto::InicioUnirse& rol) {
  // Two results are nested here: the outer one is empty when the time ran out, the inner one
  // carries the connection's own error.
  auto conectada = co_await kit::con_plazo(PLAZO_CONEXION, endpoint.conectar(admin, std::move(pistas)));
  if (!conectada) co_return Error::mensaje("no se encontró al administrador (¿sigue abierta la invitación?)");
  if (!conectada->ok())
    co_return Error::mensaje("no se pudo conectar con el administrador").sobre(std::move(*conectada).error());
  nexo::Conexion c = std::move(*conectada).valor();
  // This check must stay ahead of the request, because the request carries the invitation secret.
  if (!enlace::grupo_poscuantico(c)) co_return Error::mensaje("el administrador no negoció el intercambio post-cuántico");

  TAVRO_CO_PROBAR(nexo::StreamBidi s, co_await c.abrir_bidi());
  proto::Solicitud solicitud;
  solicitud.secreto = rol.secreto;
  solicitud.nombre = rol.nombre;
  solicitud.sal = rol.sal;
  solicitud.redes = rol.redes;
  TAVRO_CO_COMPROBAR(co_await s.envio.escribir_todo(solicitud.a_bytes()));
  // Ends the sending side, which marks where the request stops; the receiving side stays open for
  // the answer.
  TAVRO_CO_COMPROBAR(s.envio.terminar());

  // The wait depends on whether the code carried a secret, so each kind of request has its own
  // limit.
  const auto plazo = rol.secreto.empty() ? PLAZO_RESPUESTA_SIN_SECRETO : PLAZO_RESPUESTA_CON_SECRETO;
  auto leida = co_await kit::con_plazo(plazo, s.recepcion.leer_hasta_el_final(TOPE_RESPUESTA));
  if (!leida) co_return Error::mensaje("el administrador no respondió a tiempo");
  TAVRO_CO_PROBAR(const auto bytes, std::move(*leida));
  // The connection is closed once the answer has been read to its end, and before decoding it,
  // which needs just the bytes.
  enlace::cerrar(c, enlace::CIERRE_LISTO);

  auto respuesta = proto::Respuesta::decodificar(bytes);
  if (!respuesta.ok())
    co_return Error::mensaje(std::string(textos::CONTEXTO_RESPUESTA), Categoria::datos_invalidos)
        .sobre(std::move(respuesta).error().a_error());
  if (!respuesta->aceptada) co_return Error::mensaje("invitación rechazada: " + respuesta->motivo);
  co_return std::move(respuesta).valor();
}

kit::Tarea<Resultado<proto::Respuesta>> unirse(const proceso_de_red::Arranque& arranque) {
  const auto& rol = arranque.inicio.rol.de<proto::TipoRol::Unirse>();
  // The key is checked before the copy below, since `std::copy` writes into a fixed-size array
  // with no bound of its own.
  if (auto valida = identidad::comprobar_llave(rol.admin); !valida.ok())
    co_return Error::mensaje("id del admin inválido").sobre(std::move(valida).error());
  nexo::IdEquipo admin{};
  std::copy(rol.admin.begin(), rol.admin.end(), admin.begin());
  std::vector<nexo::Direccion> pistas;
  if (!rol.pista.empty()) {
    TAVRO_CO_PROBAR(const DireccionSocket d, leer_direccion_socket(rol.pista));
    pistas.push_back(red::direccion_de(d));
  }
  const auto& config = arranque.validado.configuracion;
  // Las direcciones que la configuración conoce de ese id también sirven.
  if (const auto conocidas = config.pista.find(admin); conocidas != config.pista.end())
    for (const auto& d : conocidas->second) pistas.push_back(red::direccion_de(d));
  const red::AjustesEndpoint ajustes{config.relay, config.descubrimiento};
  TAVRO_CO_PROBAR(nexo::Endpoint endpoint, co_await red::abrir_endpoint(ajustes, textos::ALPN_UNIRSE, arranque.llave, 0));
  // The result is kept rather than returned at once, so that the endpoint is closed and awaited
  // after a failure too.
  auto r = co_await pedir(endpoint, admin, std::move(pistas), rol);
  endpoint.cerrar();
  (void)co_await endpoint.cerrado();
  co_return r;
}

}  // namespace

kit::Tarea<Hecho> unirse_desde_red(proceso_de_red::Arranque arranque) {
  const auto ejecutor = co_await asio::this_coro::executor;
  // Without a channel there is nowhere to send an answer, so this error goes back to the caller
  // instead.
  TAVRO_CO_PROBAR(auto c, canal::desde_handle(ejecutor, std::move(arranque.canal)));
  auto r = co_await unirse(arranque);
  proto::Aviso aviso;
  auto& respuesta = aviso.aviso.poner<proto::TipoAviso::Respuesta>();
  if (r.ok()) {
    respuesta = std::move(r).valor();
  } else {
    // A local failure, such as a timeout, takes the shape of a refusal whose reason is the error
    // text.
    respuesta.aceptada = false;
    respuesta.motivo = r.error().texto();
  }
  TAVRO_CO_COMPROBAR(co_await canal::enviar_aviso(c.escritor, aviso));
  co_return Hecho{};
}

}  // namespace tavro::invitacion
