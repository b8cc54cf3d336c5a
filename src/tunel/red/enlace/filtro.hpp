#pragma once
// El filtro de los paquetes recibidos de un miembro: solo pasan los que salen
// de una dirección suya y van a una de este equipo. Es el único control del
// proceso de red sobre lo que entra; la política de acceso la aplica el
// servicio en la interfaz.

#include <span>
#include <vector>

#include "kit/asio.hpp"
#include "tunel/red/contexto.hpp"

namespace tavro::enlace {

// ¿Sale de una de `suyas` y va a una de `mias`, de la misma familia?
bool paquete_permitido(std::span<const std::uint8_t> paquete, const std::vector<DireccionIp>& suyas,
                       const std::vector<DireccionIp>& mias);

// Escribe el paquete hacia la interfaz si pasa el filtro; si no, lo suelta.
// Espera hueco en la cola del escritor; nunca falla.
kit::Tarea<void> filtrar_y_escribir(const red::Contexto& ctx, const red::ListaDirecciones& suyas, red::Paquete paquete);

}  // namespace tavro::enlace
