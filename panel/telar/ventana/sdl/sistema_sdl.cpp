// SDL_syswm.h trae las cabeceras del sistema de ventanas de SDL (Xlib o
// windows.h): quedan aquí, y el resto de los programas no las ve.
#include "telar/sistema_sdl.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xproto.h>
#endif

#include <cstdint>
#include <mutex>

namespace telar::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// Holds the handler that was installed before ours, which receives every error not ignored here.
XErrorHandler g_previo = nullptr;

int tolerar_despertar_perdido(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
  // Xlib ignores the value a handler returns, so 0 only means there is nobody to pass the error
  // to.
  return g_previo != nullptr ? g_previo(d, e) : 0;
}

}  // namespace
#endif

void preparar_sistema() {
#if defined(SDL_VIDEO_DRIVER_X11)
  static std::once_flag una;
  // Once only: a second XSetErrorHandler would return this same handler as the previous one, and
  // any other error would then recurse without end.
  std::call_once(una, [] { g_previo = XSetErrorHandler(tolerar_despertar_perdido); });
#endif
}

std::optional<dibujo::VentanaNativa> ventana_nativa(SDL_Window* w) {
  SDL_SysWMinfo info;
  // SDL refuses the query unless the caller states the version of the structure it was built with.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(w, &info) != SDL_TRUE) return std::nullopt;
  dibujo::VentanaNativa n;
  switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
      n.pantalla = info.info.x11.display;
      n.ventana = static_cast<std::uintptr_t>(info.info.x11.window);
      return n;
#endif
#if defined(SDL_VIDEO_DRIVER_WINDOWS)
    case SDL_SYSWM_WINDOWS:
      n.ventana = reinterpret_cast<std::uintptr_t>(info.info.win.window);
      return n;
#endif
    default:
      // The query itself succeeded, so SDL has no reason of its own to report; this gives callers
      // one through SDL_GetError.
      SDL_SetError("la ventana de SDL no es de X11 ni de Win32");
      return std::nullopt;
  }
}

}  // namespace telar::sdl
