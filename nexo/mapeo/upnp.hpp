#pragma once
// El mapeo por UPnP IGD: descubre la pasarela por SSDP y le pide el puerto
// por SOAP. Bloquea durante segundos: se llama desde un hilo aparte, nunca
// desde el del runtime.

#include <chrono>
#include <cstdint>

#include "mapeo/mensajes.hpp"
#include "tavro/resultado.hpp"

namespace nexo::mapeo {

tavro::Resultado<Concedido> upnp_mapear(std::uint16_t interno, std::uint32_t vida_s, std::chrono::milliseconds espera);
tavro::Hecho upnp_borrar(std::uint16_t externo, std::chrono::milliseconds espera);

}  // namespace nexo::mapeo
