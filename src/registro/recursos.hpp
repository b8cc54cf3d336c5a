#pragma once
// Medida de la memoria y los manejadores del proceso para las líneas de salud.

#include <cstdint>
#include <optional>

#include "tavro/resultado.hpp"

namespace tavro::registro {

struct Recursos {
  std::uint64_t memoria_kib = 0;  // conjunto de trabajo (residente)
  std::uint32_t abiertos = 0;     // manejadores o descriptores abiertos
};

// Nada si el sistema no responde (y lo deja en DEBUG, `tavro::registro`).
std::optional<Recursos> medir_recursos();

// La consulta al sistema (recursos_linux.cpp, recursos_win.cpp).
Resultado<Recursos> consultar_recursos();

}  // namespace tavro::registro
