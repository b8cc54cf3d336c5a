#pragma once
// El identificador de la interfaz del túnel para las condiciones de los
// filtros: el LUID en Windows (ConvertInterfaceAliasToLuid), el índice en
// Linux, resuelto en el espacio de red de quien llama.

#include <cstdint>
#include <string_view>

#include "tavro/resultado.hpp"

namespace tavro::politica {

// El error del sistema si no hay interfaz con ese nombre.
Resultado<std::uint64_t> luid_de_interfaz(std::string_view alias);

}  // namespace tavro::politica
