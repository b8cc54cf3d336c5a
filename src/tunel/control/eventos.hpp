#pragma once
// Los eventos de un equipo camino del nodo de control. Cada equipo guarda los
// suyos sin confirmar en una cola de 256 y la reenvía entera hasta que el
// nodo de control la confirma; este toma los de cada par por una ventana que
// suelta repetidos, cuenta los huecos y limita el ritmo.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "proto/enlace.hpp"

namespace tavro::control {

inline constexpr std::size_t MAX_EVENTOS_PENDIENTES = 256;
inline constexpr std::uint64_t EVENTOS_POR_MINUTO = 30;
inline constexpr std::size_t MAX_DETALLE_REENVIADO = 300;  // caracteres

// Los eventos que el nodo de control todavía no confirmó, el más viejo primero.
struct ColaEventos {
  std::deque<proto::Evento> pendientes;
  std::uint64_t primero = 0;  // número del evento del frente

  // Uno más; con la cola llena se pierde el del frente.
  void encolar(proto::Evento evento);
  // Todo lo pendiente, para reenviarlo; nada si no hay nada.
  std::optional<proto::Eventos> copiar(std::uint64_t epoca) const;
  // Suelta lo confirmado: los anteriores a `siguiente`.
  void descartar_recibidos(std::uint64_t siguiente);
};

// Lo que el nodo de control lleva de cada par.
struct CuentaEventos {
  bool presente = false;
  std::uint64_t epoca = 0;
  std::uint64_t siguiente = 0;  // el número que espera de esa época
  std::uint64_t minuto = 0;     // minuto Unix de la cuenta de abajo
  std::uint64_t en_el_minuto = 0;
};

struct VentanaEventos {
  std::vector<proto::Evento> eventos;  // los aceptados
  std::uint64_t perdidos = 0;
  std::uint64_t epoca = 0;
  std::uint64_t siguiente = 0;
};

// Lo que se acepta de un mensaje `Eventos` con a lo sumo `maximo` eventos;
// nada si sus números no caben en 64 bits.
std::optional<VentanaEventos> ventana_de_eventos(const CuentaEventos& cuenta, const proto::Eventos& mensaje,
                                                 std::uint64_t maximo);

// Los primeros `maximo` caracteres de un texto UTF-8.
std::string primeros_caracteres(const std::string& texto, std::size_t maximo);

}  // namespace tavro::control
