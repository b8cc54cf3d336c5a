#pragma once
// El endpoint de nexo de cada papel del proceso de red: la llave del equipo es
// su identidad, así que el id de un par en el transporte es su id de equipo.

#include <cstdint>
#include <string_view>

#include "configuracion/configuracion.hpp"
#include "identidad/modo_relay.hpp"
#include "kit/asio.hpp"
#include "nexo/endpoint.hpp"
#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace tavro::red {

// Lo que el inicio del proceso de red dice del endpoint.
struct AjustesEndpoint {
  ModoRelay relay;
  bool descubrimiento = false;
};

// Asocia el endpoint con un único ALPN. `llave` es la semilla Ed25519 de 32
// bytes del equipo; `puerto` 0 deja elegir al sistema. No llama ni acepta nada.
kit::Tarea<Resultado<nexo::Endpoint>> abrir_endpoint(const AjustesEndpoint& ajustes, std::string_view alpn,
                                                     const Secreto& llave, std::uint16_t puerto);

// Una dirección de socket de la configuración (o de una pista) para el transporte.
nexo::Direccion direccion_de(const DireccionSocket& d);

}  // namespace tavro::red
