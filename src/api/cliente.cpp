/*
 * Makes one call to the local service: connect, send the encoded request, read one reply and
 * decode it. Failures at each stage, and an error reported by the service itself, come back
 * through the same `Resultado`, so a caller that gets a value knows its `error` field is unset.
 * The builders at the end prepare the requests.
 */
#include "api/cliente.hpp"

#include <fmt/format.h>

#include "proto/trama.hpp"
#include "tavro_windows/cliente_de_servicio.hpp"

namespace tavro::api {

Resultado<proto::RespuestaApi> llamar(const std::string& tuberia, const proto::PeticionApi& peticion) {
  return llamar(tuberia, peticion, PLAZO_DEL_SERVICIO);
}

Resultado<proto::RespuestaApi> llamar(const std::string& tuberia, const proto::PeticionApi& peticion,
                                      std::chrono::nanoseconds plazo) {
  auto conectado = windows::conectar_al_servicio(tuberia, plazo);
  if (!conectado.ok())
    return std::move(conectado).error().contexto(
        fmt::format("no se pudo hablar con el servicio en {} (¿está en marcha «tavro arrancar»?)", tuberia));
  windows::TuberiaCliente cliente = std::move(conectado).valor();
  // La variante elegida va siempre, aunque su valor sea falso o vacío.
  const proto::Bytes trama = proto::codificar_trama(peticion);
  auto intercambio = windows::intercambiar_trama(cliente, trama, proto::TOPE_RESPUESTA_API);
  if (!intercambio.ok()) {
    windows::FalloDelIntercambio fallo = std::move(intercambio).error();
    // The step that failed picks the message: no header means no answer at all, and an oversized
    // reply gets the same text as any oversized frame. Write and body failures keep their own
    // error.
    switch (fallo.paso) {
      case windows::FalloDelIntercambio::Paso::cabecera: return std::move(fallo.error).contexto("el servicio no respondió");
      case windows::FalloDelIntercambio::Paso::grande:
        return proto::ErrorTrama(proto::ErrorTrama::TramaGrande{fallo.largo, proto::TOPE_RESPUESTA_API}).a_error();
      case windows::FalloDelIntercambio::Paso::escritura:
      case windows::FalloDelIntercambio::Paso::cuerpo: break;
    }
    return std::move(fallo.error);
  }
  const proto::Bytes cuerpo = std::move(intercambio).valor();
  TAVRO_PROBAR(proto::RespuestaApi respuesta,
               proto::RespuestaApi::decodificar(cuerpo).contexto("respuesta mal codificada"));
  // The service's refusal arrives as a well-formed reply, so it is turned into an error only after
  // decoding succeeds.
  if (respuesta.error) return Error::mensaje(*respuesta.error, Categoria::otra);
  return respuesta;
}

proto::PeticionApi peticion_de_estado() {
  proto::PeticionApi p;
  p.peticion.poner<proto::TipoPeticion::Estado>(true);
  return p;
}

proto::PeticionApi peticion_de_ping(std::span<const std::uint8_t> equipo) {
  proto::PeticionApi p;
  // Copies the bytes, so the request does not depend on the caller's buffer.
  p.peticion.poner<proto::TipoPeticion::Ping>(proto::Bytes(equipo.begin(), equipo.end()));
  return p;
}

proto::PeticionApi peticion_de_recarga() {
  proto::PeticionApi p;
  p.peticion.poner<proto::TipoPeticion::Recargar>(true);
  return p;
}

}  // namespace tavro::api
