#pragma once
// Las órdenes que crean una red, la llevan de un equipo a otro y cambian su
// documento, su política, su raíz o sus recursos.

#include "proto/argumentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

Hecho orden_red_crear(const proto::Argumentos& a);
Hecho orden_red_emitir(const proto::Argumentos& a);
Hecho orden_red_exportar(const proto::Argumentos& a);
Hecho orden_red_importar(const proto::Argumentos& a);
Hecho orden_red_politica(const proto::Argumentos& a);
Hecho orden_red_info(const proto::Argumentos& a);
Hecho orden_red_dominio(const proto::Argumentos& a);
Hecho orden_red_rotar(const proto::Argumentos& a);
Hecho orden_red_respaldo(const proto::Argumentos& a);
Hecho orden_red_restaurar(const proto::Argumentos& a);
Hecho orden_red_recurso(const proto::Argumentos& a);
Hecho orden_recursos(const proto::Argumentos& a);

}  // namespace tavro::ordenes
