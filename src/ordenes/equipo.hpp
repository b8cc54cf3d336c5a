#pragma once
// Las órdenes del propio equipo: `llave` (el id de este equipo, creando su
// llave si aún no existe) y `arrancar` (el programa como servicio, o en
// primer plano si no lo arrancó el gestor de servicios).

#include "proto/argumentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

Hecho orden_llave(const proto::Argumentos& a);
Hecho orden_arrancar(const proto::Argumentos& a);

}  // namespace tavro::ordenes
