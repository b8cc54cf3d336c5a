#pragma once
// Peticiones con respuesta por una conexión de control: el intercambio de
// bytes con su plazo, la decodificación de la respuesta desnuda y el eco con
// que se mide un par (`pedir`).

#include <chrono>
#include <cstdint>
#include <optional>

#include "tunel/control/conexion.hpp"

namespace tavro::control {

// Envía el mensaje en un stream nuevo y lee su respuesta entera; "tiempo
// agotado" si no termina de llegar en `plazo` desde que se terminó de enviar.
kit::Tarea<Resultado<proto::Bytes>> intercambiar(Conexion conexion, proto::Mensaje mensaje,
                                                  kit::Duracion plazo = PLAZO_RESPUESTA);

// Decodifica una respuesta desnuda: "respuesta mal codificada" sobre el error del códec.
template <class M>
Resultado<M> decodificar_respuesta(const proto::Bytes& bytes) {
  auto r = M::decodificar(bytes).a_resultado();
  if (!r.ok()) return Error::mensaje("respuesta mal codificada").sobre(std::move(r).error());
  return std::move(r).valor();
}

// La respuesta a un eco: la descripción que el par dio de sí, lo que tardó y
// si el camino pasa por un relay.
struct Eco {
  std::optional<proto::Info> info;
  std::chrono::nanoseconds tiempo{0};
  bool relay = false;
};

// Pide un eco con el número `ping`: la respuesta debe ser un `Eco` con el
// mismo número ("respuesta equivocada" si no).
kit::Tarea<Resultado<Eco>> pedir(Conexion conexion, std::uint64_t ping, kit::Duracion plazo = PLAZO_RESPUESTA);

}  // namespace tavro::control
