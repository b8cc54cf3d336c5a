#pragma once
// Error del sistema a partir de un código Win32 (solo para los *_win.cpp).

#include <cstdint>

#include "tavro/error.hpp"

namespace tavro::registro {

Error error_de_windows(std::uint32_t codigo);

}  // namespace tavro::registro
