#pragma once
// Si quien llama por la API es administrador. Lo decide la identidad del
// cliente, leída de su conexión (la suplantación en Windows, SO_PEERCRED en
// Linux), nunca nada que el cliente mande.

#include <string>

#include "tavro/resultado.hpp"
#include "tavro_windows/cuentas.hpp"
#include "tavro_windows/seguridad.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::api {

// Administrador es SYSTEM (root en Linux); si no, un miembro elevado de
// Administradores; si no, la misma cuenta que corre el servicio. A
// diferencia de `es_administrador_segun`, un fallo al leer la identidad no
// se vuelve un «no»: la petición falla con él.
Resultado<bool> es_admin_segun(windows::FuenteDeIdentidad& cliente, const windows::Sid& cuenta_del_servicio);

// Lo mismo con la identidad del cliente conectado a esta instancia.
Resultado<bool> es_admin_del_cliente(const windows::TuberiaServidor& conexion);

// La cuenta que abrió una conexión, para repartir las plazas: su SID en
// texto y si es administrador con la regla de `es_admin_segun`.
struct CuentaCliente {
  std::string sid;
  bool administrador = false;
};

// La cuenta del proceso cliente, sin esperar a que mande nada: las plazas se
// reparten al aceptar, y quien no manda nada es justo quien las retiene.
Resultado<CuentaCliente> cuenta_del_cliente(const windows::TuberiaServidor& conexion);

}  // namespace tavro::api
