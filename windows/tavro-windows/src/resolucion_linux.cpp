#include <sys/stat.h>

#include "tavro_windows/orden.hpp"
#include "tavro_windows/resolucion.hpp"

namespace tavro::windows {

Hecho vaciar_cache_dns() {
  struct stat st{};
  if (::stat("/run/systemd/resolve", &st) != 0) return {};  // sin systemd-resolved no hay caché que vaciar
  TAVRO_PROBAR(const auto s, interno::ejecutar_orden({"resolvectl", "flush-caches"}));
  if (s.codigo != 0) return Error::mensaje("resolvectl flush-caches falló: " + s.salida);
  return {};
}

}  // namespace tavro::windows
