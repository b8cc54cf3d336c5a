#pragma once
// La ejecución elevada interactiva de `invitar` y `unirse`: las tramas del
// programa llegan al panel una a una según aparecen, y las respuestas sí/no
// del usuario se le escriben ("s" o "n") mientras corre.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/asio.hpp"
#include "proto/api.hpp"
#include "tavro/canal_entre_hilos.hpp"
#include "tavro/cliente_servicio.hpp"

namespace panel::tavro {

struct EventoElevado {
  // Una trama del programa, de cualquier tipo menos `Error`, en su orden.
  struct Salida {
    proto::SalidaPanel salida;
  };
  // Siempre el último: sin texto si el programa salió con 0; si no, la frase.
  struct Fin {
    std::optional<std::string> error;
  };
  std::variant<Salida, Fin> valor;
};

inline constexpr std::size_t CAPACIDAD_EVENTOS = 16;

using EmisorEventos = CanalEntreHilos<EventoElevado>::Emisor;
using ReceptorEventos = CanalEntreHilos<EventoElevado>::Receptor;
using EmisorRespuestas = CanalEntreHilos<bool>::Emisor;
using ReceptorRespuestas = CanalEntreHilos<bool>::Receptor;

// El canal de eventos (16) y el de respuestas (sin límite). Sus extremos se
// pueden usar desde hilos distintos del runtime del flujo.
inline std::pair<EmisorEventos, ReceptorEventos> canal_de_eventos() {
  return CanalEntreHilos<EventoElevado>::crear(CAPACIDAD_EVENTOS);
}
inline std::pair<EmisorRespuestas, ReceptorRespuestas> canal_de_respuestas() {
  return CanalEntreHilos<bool>::crear(0);
}

// Manda los eventos del flujo y acaba tras mandar `EventoElevado::Fin`.
kit::Tarea<void> flujo_elevado(ClienteServicio cliente, std::vector<std::string> palabras,
                               std::optional<std::string> frase, EmisorEventos salida,
                               ReceptorRespuestas respuestas);

}  // namespace panel::tavro
