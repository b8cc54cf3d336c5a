#pragma once
// La cuenta del proceso de red en Linux (solo la ven los archivos de Linux).

#include <cstdint>

namespace tavro::sandbox {

// La cuenta de sistema que crea `instalador registrar` para el proceso de red.
inline constexpr const char* CUENTA_DEL_PROCESO_DE_RED = "tavro-red";
// El uid (y gid) de reserva cuando esa cuenta no existe: uno del tramo que
// Debian reserva y no reparte.
inline constexpr std::uint32_t UID_DE_RESERVA = 65530;

}  // namespace tavro::sandbox
