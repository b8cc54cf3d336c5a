#pragma once
// Lo que la reescritura del archivo hosts pide al sistema sobre el archivo ya
// abierto; cada motor lo da (archivo_hosts_linux.cpp, archivo_hosts_win.cpp).

#include <cstdint>
#include <span>
#include <string>

#include "tavro/resultado.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro::nombres::archivo {

// Todo el archivo desde el principio.
Resultado<std::string> leer_todo(windows::Handle& h);
// Escribe los bytes a partir de `desde`, siguiendo tras escrituras parciales
// e interrumpidas.
Hecho escribir_desde(windows::Handle& h, std::uint64_t desde, std::span<const std::uint8_t> bytes);
// Deja el archivo con ese largo.
Hecho truncar(windows::Handle& h, std::uint64_t largo);

}  // namespace tavro::nombres::archivo
