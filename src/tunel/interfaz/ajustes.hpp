#pragma once
// Lo que se comprueba de los ajustes antes de tocar el sistema, igual en los
// dos sistemas: así un ajuste imposible da un error claro y no uno del núcleo
// o del controlador a medio crear la interfaz.

#include <cstdint>

#include "tavro/resultado.hpp"
#include "tunel/interfaz/interfaz.hpp"

namespace tavro::interfaz {

// IPv6 no funciona por debajo de 1280; por encima de 65535 un paquete no cabe
// en su largo de la tubería de paquetes.
inline constexpr std::uint32_t MTU_MINIMA = 1280;
inline constexpr std::uint32_t MTU_MAXIMA = 65535;

// El nombre no vacío, la MTU en su intervalo, la IPv6 de la familia IPv6 con
// un prefijo de 0 a 128 y la IPv4, si la hay, de la suya con uno de 0 a 32.
// Los errores son de categoría `entrada_invalida`.
Hecho validar_ajustes(const AjustesInterfaz& ajustes);

}  // namespace tavro::interfaz
