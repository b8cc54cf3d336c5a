#pragma once
// La tarea del enlace con un miembro: la única que decide cuándo llamarlo,
// cuándo esperar y cuándo dejar morir el enlace. Todo lo que va a un miembro
// pasa por sus cuatro colas.

#include <vector>

#include "kit/cola.hpp"
#include "nexo/socket.hpp"
#include "tunel/red/contexto.hpp"

namespace tavro::enlace {

// A quién se llama: el id y las pistas de dirección del inicio.
struct DestinoLlamada {
  red::IdEquipo id{};
  std::vector<nexo::Direccion> pistas;
};

// Lo fijo de un enlace.
struct DatosEnlace {
  red::ListaDirecciones direcciones;  // las del miembro, para el filtro de lo recibido
  red::IdEquipo id{};
  DestinoLlamada destino;
};

// Los lados de recepción de las colas de `EnvioEnlace`.
struct ColasEnlace {
  kit::Receptor<red::Paquete> paquetes;
  kit::Receptor<red::ConexionEnlace> conexiones;
  kit::Receptor<red::Consulta> consultas;
  kit::Receptor<proto::Mensaje> mensajes;
};

kit::Tarea<void> tarea_enlace(ColasEnlace colas, red::Contexto ctx, DatosEnlace datos);

}  // namespace tavro::enlace
