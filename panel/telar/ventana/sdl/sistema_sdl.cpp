// SDL_syswm.h trae las cabeceras del sistema de ventanas de SDL (Xlib o
// windows.h): quedan aquí, y el resto de los programas no las ve.
#include "telar/sistema_sdl.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xproto.h>
#endif

#include <mutex>

namespace telar::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

XErrorHandler g_previo = nullptr;

int tolerar_despertar_perdido(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
  return g_previo != nullptr ? g_previo(d, e) : 0;
}

}  // namespace
#endif

void preparar_sistema() {
#if defined(SDL_VIDEO_DRIVER_X11)
  static std::once_flag una;
  std::call_once(una, [] { g_previo = XSetErrorHandler(tolerar_despertar_perdido); });
#endif
}

}  // namespace telar::sdl
