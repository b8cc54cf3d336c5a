#pragma once
// Lo que el servidor de la API local entrega al monitor por cada petición: la
// petición ya leída, si quien llama es administrador y la ranura por la que
// vuelve la respuesta. Si el monitor suelta la ranura sin responder, el
// servidor lo ve como una cola cerrada.

#include <cstddef>

#include "kit/cola.hpp"
#include "kit/ranura.hpp"
#include "proto/api.hpp"

namespace tavro::api {

// Peticiones que esperan al monitor a la vez.
inline constexpr std::size_t PLAZAS_DE_LA_COLA = 16;

struct PeticionLocal {
  proto::PeticionApi peticion;
  bool es_admin = false;  // SYSTEM o Administradores; root en Linux
  kit::RanuraEmisor<proto::RespuestaApi> responder;
};

using ColaDePeticiones = kit::Receptor<PeticionLocal>;

}  // namespace tavro::api
