#pragma once
// Lecturas de las tuberías del panel en el runtime: hasta el final, o de una
// trama `SalidaPanel` cada vez.

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/asio.hpp"
#include "proto/api.hpp"
#include "tavro/resultado.hpp"
#include "windows/sistema/sistema.hpp"

namespace panel::tavro {

inline constexpr std::uint32_t TOPE_TRAMA_PANEL = 4194304;

// Todo lo que llegue hasta el final; un fallo de lectura deja en `bytes` lo
// leído y lo devuelve como error.
kit::Tarea<::tavro::Hecho> leer_hasta_el_final(sistema::TuberiaPanel& tuberia, std::vector<std::uint8_t>& bytes);

// Lee y tira hasta el final o un fallo.
kit::Tarea<void> descartar_hasta_el_final(sistema::TuberiaPanel& tuberia);

// La trama siguiente; nada al final, tras un fallo, con un largo por encima
// de 4 MiB, un cuerpo que no se decodifica o una trama sin valor. `acabada`
// dice si la tubería ya no dará nada más (su final o un fallo): entonces no
// hay que volver a leer de ella.
struct TramaLeida {
  std::optional<proto::SalidaPanel> trama;
  bool acabada = false;
};
kit::Tarea<TramaLeida> leer_trama(sistema::TuberiaPanel& tuberia);

// Decodifica el cuerpo de una trama; nada si no es un `SalidaPanel` con valor.
std::optional<proto::SalidaPanel> decodificar_salida(std::span<const std::uint8_t> cuerpo);

}  // namespace panel::tavro
