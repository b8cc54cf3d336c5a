#pragma once
// Lo que se hace con cada mensaje de control recibido de un par: el que lee
// el stream lo decodifica y lo pasa aquí, y escribe en el mismo stream la
// respuesta que se le devuelve (solo `PideInfo`, `Ramas` y
// `PideDeclaraciones` la tienen). Un error no se contesta: lo anota quien lee.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "tunel/control/conexion.hpp"

namespace tavro::control {

class PlanoControl;

// Código y motivo con que se corta a un par por debajo de la versión mínima.
inline constexpr std::uint64_t CIERRE_VERSION_MINIMA = 5;
inline constexpr std::string_view MOTIVO_VERSION_MINIMA = "version anterior a la minima";

// Atiende un mensaje ya decodificado; la respuesta, codificada, si la tiene.
kit::Tarea<Resultado<std::optional<proto::Bytes>>> atender(std::shared_ptr<PlanoControl> plano, Id par,
                                                          Conexion conexion, proto::Mensaje mensaje);

// Lo mismo desde los bytes leídos del stream.
kit::Tarea<Resultado<std::optional<proto::Bytes>>> atender_bytes(std::shared_ptr<PlanoControl> plano, Id par,
                                                                Conexion conexion, proto::Bytes bytes);

// La `Info` de un par: la comprobación de la versión mínima y la vista.
void recibir_info(PlanoControl& plano, const Id& par, ConexionControl& conexion, const proto::Info& info);

}  // namespace tavro::control
