/*
 * Saves the network state, then asks the running service to reload it. The order matters: the
 * reload must find the new file, and a failed write returns before any notice is sent.
 */
#include "api/aviso.hpp"

#include "api/cliente.hpp"
#include "registro/capas.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::api {

Hecho guardar_estado(const Configuracion& configuracion, const identidad::EstadoRed& estado) {
  const proto::Bytes bytes = estado.codificar();
  return windows::guardar_archivo(configuracion.estado, bytes, true);
}

void avisar_al_servicio(const Configuracion& configuracion) {
  // A failed notice is only logged, because the state is already on disk.
  auto aviso = llamar(configuracion.api, peticion_de_recarga());
  if (!aviso.ok()) TAVRO_DEPURAR("tavro::api", "sin aviso al servicio: " + aviso.error().texto());
}

Hecho guardar_estado_y_avisar(const Configuracion& configuracion, const identidad::EstadoRed& estado) {
  TAVRO_COMPROBAR(guardar_estado(configuracion, estado));
  avisar_al_servicio(configuracion);
  return {};
}

}  // namespace tavro::api
