#pragma once
// El cliente de la API local del servicio: una petición, una respuesta, por
// la tubería del servicio (un socket Unix en Linux).

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "proto/api.hpp"
#include "tavro/resultado.hpp"

namespace tavro::api {

// Lo que espera la línea de órdenes a una instancia libre de la tubería, y a
// cada lectura o escritura por separado.
inline constexpr std::chrono::seconds PLAZO_DEL_SERVICIO{30};

// Un intercambio entero. Una respuesta con `error` vuelve como un error cuyo
// texto es exactamente ese campo.
Resultado<proto::RespuestaApi> llamar(const std::string& tuberia, const proto::PeticionApi& peticion);
Resultado<proto::RespuestaApi> llamar(const std::string& tuberia, const proto::PeticionApi& peticion,
                                      std::chrono::nanoseconds plazo);

// Las peticiones que se hacen.
proto::PeticionApi peticion_de_estado();
proto::PeticionApi peticion_de_ping(std::span<const std::uint8_t> equipo);
proto::PeticionApi peticion_de_recarga();

}  // namespace tavro::api
