#include "api/aviso.hpp"

#include "api/cliente.hpp"
#include "registro/capas.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::api {

Hecho guardar_estado_y_avisar(const Configuracion& configuracion, const identidad::EstadoRed& estado) {
  const proto::Bytes bytes = estado.codificar();
  TAVRO_COMPROBAR(windows::guardar_archivo(configuracion.estado, bytes, true));
  auto aviso = llamar(configuracion.api, peticion_de_recarga());
  if (!aviso.ok()) TAVRO_DEPURAR("tavro::api", "sin aviso al servicio: " + aviso.error().texto());
  return {};
}

}  // namespace tavro::api
