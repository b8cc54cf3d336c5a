#pragma once
// Las órdenes de un administrador sobre los equipos y los administradores de
// la red activa.

#include "proto/argumentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

// `revocar EQUIPO…` o `revocar --admin NOMBRE`.
Hecho orden_revocar(const proto::Argumentos& a);
// `admin renombrar`, `admin etiquetas` y `admin ipv4`: un certificado nuevo
// con una parte cambiada.
Hecho orden_admin_equipo(const proto::Argumentos& a);
Hecho orden_admin_admins(const proto::Argumentos& a);
Hecho orden_admin_delegar(const proto::Argumentos& a);
Hecho orden_admin_llave(const proto::Argumentos& a);

}  // namespace tavro::ordenes
