#pragma once
// Las órdenes que solo leen del servicio: `estado`, `equipos` y `ping`, con
// el texto del enlace de un equipo. El texto se forma aparte de la llamada a
// la API para que se pueda probar sin servicio.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "configuracion/configuracion.hpp"
#include "proto/api.hpp"
#include "proto/argumentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

// "(este equipo)", "sin conexión", "directo 3 ms", "relay 12 ms" o
// "sin conexión (visto hace 5 min)"; `ahora` en segundos Unix.
std::string texto_de_conexion(const proto::EquipoApi& equipo, std::uint64_t ahora);

std::string texto_de_estado(const proto::RespuestaApi& r, std::uint64_t ahora);
std::string texto_de_equipos(const proto::RespuestaApi& r, std::uint64_t ahora);

// Una llamada a la API local: la real (`api::llamar`) o la de una prueba.
using LlamadaApi = std::function<Resultado<proto::RespuestaApi>(const proto::PeticionApi&)>;

Hecho orden_estado(const proto::Argumentos& a);
Hecho orden_equipos(const proto::Argumentos& a);

// Lo que pide `ping`: el equipo (nombre o id) y --veces (3 por omisión).
struct PedidoDePing {
  std::string equipo;
  std::uint64_t veces = 3;
};
Resultado<PedidoDePing> leer_pedido_de_ping(const proto::Argumentos& a);
// `ping` con la llamada y la espera entre intentos dadas.
Hecho hacer_ping(const PedidoDePing& pedido, const LlamadaApi& llamar, const std::function<void()>& esperar);
Hecho orden_ping(const proto::Argumentos& a);

}  // namespace tavro::ordenes
