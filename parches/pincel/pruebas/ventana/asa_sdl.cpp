// SDL_syswm.h trae las cabeceras del sistema de ventanas de SDL (Xlib o
// windows.h): queda aquí, y el resto del programa no las ve.
#include "asa_sdl.hpp"

#include <SDL_syswm.h>

#include <cstdint>
#include <string>

namespace tavro::pincel::prueba {

Resultado<AsaVentana> asa_de_sdl(SDL_Window* ventana) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(ventana, &info) != SDL_TRUE) {
    return Error::mensaje(std::string("SDL no da el asa de la ventana: ") + SDL_GetError());
  }
  AsaVentana asa;
  switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
      asa.pantalla_x11 = info.info.x11.display;
      asa.ventana_x11 = static_cast<std::uint64_t>(info.info.x11.window);
      return asa;
#endif
#if defined(SDL_VIDEO_DRIVER_WINDOWS)
    case SDL_SYSWM_WINDOWS:
      asa.hwnd = info.info.win.window;
      return asa;
#endif
    default:
      return Error::mensaje("la ventana de SDL no es de X11 ni de Win32");
  }
}

}  // namespace tavro::pincel::prueba
