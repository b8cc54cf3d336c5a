// `red exportar`: el estado firmado entero de la red activa en un archivo.

#include <fmt/format.h>

#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/red.hpp"
#include "tavro/ruta.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::ordenes {

// Writes the active network's complete encoded state to the path in --salida, which is mandatory
// and is checked before the configuration is loaded. It reads the network with red_activa and
// changes nothing in it; the file is what `red importar` decodes on another device.
Hecho orden_red_exportar(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  const auto salida = a.valor(proto::Opcion::Salida);
  if (!salida) return Error::mensaje("falta --salida", Categoria::entrada_invalida);
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto estado, red_activa(c));
  const auto ruta = ruta_utf8(*salida);
  const auto bytes = estado.codificar();
  TAVRO_COMPROBAR(windows::guardar_archivo(ruta, bytes, true));
  consola::escribir_salida(fmt::format("Estado exportado en {}.\n", texto_de_ruta(ruta)));
  return {};
}

}  // namespace tavro::ordenes
