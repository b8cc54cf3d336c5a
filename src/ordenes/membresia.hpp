#pragma once
// Las redes de este equipo: salir de la activa para siempre, listarlas y
// cambiar de red activa. `unirse` e `invitar` tienen su propio flujo.

#include "proto/argumentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

Hecho orden_salir(const proto::Argumentos& a);
Hecho orden_redes(const proto::Argumentos& a);
Hecho orden_cambiar(const proto::Argumentos& a);

}  // namespace tavro::ordenes
