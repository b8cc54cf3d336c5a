#pragma once
// El asa del sistema de una ventana de SDL, para el búfer de la ventana.

#include <SDL.h>

#include "../../buffer_ventana.hpp"

namespace tavro::pincel::prueba {

// Falla si la ventana no es de X11 (Linux) ni de Win32 (Windows).
Resultado<AsaVentana> asa_de_sdl(SDL_Window* ventana);

}  // namespace tavro::pincel::prueba
