#include "api/cliente.hpp"

#include <fmt/format.h>

#include "proto/trama.hpp"
#include "tavro_windows/cliente_de_servicio.hpp"

namespace tavro::api {

namespace {
std::uint32_t largo_big_endian(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
}  // namespace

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
  TAVRO_COMPROBAR(cliente.escribir_todo(trama));
  std::uint8_t cabecera[4];
  auto cabeza = cliente.leer_exacto(cabecera);
  if (!cabeza.ok()) return std::move(cabeza).error().contexto("el servicio no respondió");
  const std::uint32_t largo = largo_big_endian(cabecera);
  if (largo > proto::TOPE_RESPUESTA_API)
    return proto::ErrorTrama(proto::ErrorTrama::TramaGrande{largo, proto::TOPE_RESPUESTA_API}).a_error();
  proto::Bytes cuerpo(largo, 0);
  TAVRO_COMPROBAR(cliente.leer_exacto(cuerpo));
  TAVRO_PROBAR(proto::RespuestaApi respuesta,
               proto::RespuestaApi::decodificar(cuerpo).contexto("respuesta mal codificada"));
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
  p.peticion.poner<proto::TipoPeticion::Ping>(proto::Bytes(equipo.begin(), equipo.end()));
  return p;
}

proto::PeticionApi peticion_de_recarga() {
  proto::PeticionApi p;
  p.peticion.poner<proto::TipoPeticion::Recargar>(true);
  return p;
}

}  // namespace tavro::api
