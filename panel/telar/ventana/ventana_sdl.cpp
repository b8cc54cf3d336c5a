// El bucle de la ventana sobre SDL2. SDL_syswm.h trae las cabeceras del
// sistema de ventanas (Xlib o windows.h) para el asa nativa: solo aquí.
#include <SDL.h>
#include <SDL_syswm.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "telar/registro.hpp"
#include "telar/texto/motor.hpp"
#include "telar/ventana.hpp"

namespace telar {

namespace {

std::optional<dibujo::VentanaNativa> asa(SDL_Window* w) {
  SDL_SysWMinfo info;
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
      return std::nullopt;
  }
}

// El icono, de un PNG en memoria. Uno que no se lee deja la ventana sin
// icono.
void poner_icono(SDL_Window* w, const std::vector<std::uint8_t>& png) {
  if (png.empty()) return;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) {
    registrar("el icono de la ventana no es un PNG válido");
    return;
  }
  img.format = PNG_FORMAT_RGBA;
  if (img.width == 0 || img.height == 0 || img.width > 1024 || img.height > 1024) {
    png_image_free(&img);
    return;
  }
  std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
    registrar("el icono de la ventana no es un PNG válido");
    return;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), static_cast<int>(img.width), static_cast<int>(img.height),
                                                      32, static_cast<int>(img.width * 4), SDL_PIXELFORMAT_RGBA32);
  if (s) {
    SDL_SetWindowIcon(w, s);
    SDL_FreeSurface(s);
  }
}

Tecla tecla_de(SDL_Keycode k) {
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Tecla::Intro;
    case SDLK_ESCAPE: return Tecla::Escape;
    case SDLK_BACKSPACE: return Tecla::Retroceso;
    case SDLK_DELETE: return Tecla::Suprimir;
    case SDLK_TAB: return Tecla::Tabulador;
    case SDLK_LEFT: return Tecla::Izquierda;
    case SDLK_RIGHT: return Tecla::Derecha;
    case SDLK_UP: return Tecla::Arriba;
    case SDLK_DOWN: return Tecla::Abajo;
    case SDLK_HOME: return Tecla::Inicio;
    case SDLK_END: return Tecla::Fin;
    case SDLK_PAGEUP: return Tecla::RePag;
    case SDLK_PAGEDOWN: return Tecla::AvPag;
    case SDLK_SPACE: return Tecla::Espacio;
    case SDLK_a: return Tecla::A;
    case SDLK_c: return Tecla::C;
    case SDLK_v: return Tecla::V;
    case SDLK_x: return Tecla::X;
    default: return Tecla::Otra;
  }
}

Modificadores mods_de(Uint16 m) {
  return {(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_GUI) != 0};
}

class PlataformaSdl final : public Plataforma {
 public:
  PlataformaSdl(SDL_Window* w, Uint32 despertador) : w_(w), despertador_(despertador) {}
  std::string leer_portapapeles() override {
    char* t = SDL_GetClipboardText();
    std::string r = t ? t : "";
    SDL_free(t);
    return r;
  }
  void escribir_portapapeles(std::string texto) override { SDL_SetClipboardText(texto.c_str()); }
  void redimensionar(Tamano t) override {
    SDL_SetWindowSize(w_, static_cast<int>(std::lround(t.ancho)), static_cast<int>(std::lround(t.alto)));
  }
  void entrada_de_texto(std::optional<Rectangulo> area) override {
    if (!area) {
      SDL_StopTextInput();
      return;
    }
    SDL_Rect r{static_cast<int>(area->x), static_cast<int>(area->y), std::max(1, static_cast<int>(area->ancho)),
               std::max(1, static_cast<int>(area->alto))};
    SDL_SetTextInputRect(&r);
    SDL_StartTextInput();
  }
  Instante ahora() override { return Reloj::now(); }
  void despertar() override {
    SDL_Event e;
    SDL_zero(e);
    e.type = despertador_;
    SDL_PushEvent(&e);
  }

 private:
  SDL_Window* w_;
  Uint32 despertador_;
};

}  // namespace

int correr_ventana(Aplicacion& app, escritura::Motor& motor, dibujo::Compositor& compositor,
                   const AjustesVentana& ajustes) {
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    registrar(std::string("SDL no arrancó: ") + SDL_GetError());
    return 1;
  }
  SDL_Window* w = SDL_CreateWindow(ajustes.titulo.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   static_cast<int>(ajustes.tamano.ancho), static_cast<int>(ajustes.tamano.alto),
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w) {
    registrar(std::string("no se pudo crear la ventana: ") + SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_SetWindowMinimumSize(w, static_cast<int>(ajustes.minimo.ancho), static_cast<int>(ajustes.minimo.alto));
  poner_icono(w, ajustes.icono_png);
  SDL_StopTextInput();
  const auto nativa = asa(w);
  if (!nativa) {
    registrar("la ventana de SDL no es de X11 ni de Win32");
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 1;
  }
  const Uint32 despertador = SDL_RegisterEvents(1);
  PlataformaSdl plataforma(w, despertador);

  auto tamanos = [&](dibujo::Vista& v) {
    int lw = 0, lh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(w, &lw, &lh);
    SDL_GetWindowSizeInPixels(w, &pw, &ph);
    v.ancho_fisico = static_cast<std::uint32_t>(std::max(0, pw));
    v.alto_fisico = static_cast<std::uint32_t>(std::max(0, ph));
    v.escala = lw > 0 ? static_cast<float>(pw) / static_cast<float>(lw) : 1.0f;
    v.ancho_logico = static_cast<float>(lw);
    v.alto_logico = static_cast<float>(lh);
  };
  dibujo::Vista vista;
  tamanos(vista);
  auto superficie = compositor.crear_superficie(*nativa, vista.ancho_fisico, vista.alto_fisico);
  auto renderizador = compositor.crear_renderizador();
  {
    Interfaz ui(app, motor, plataforma);
    ui.guardar_historial(false);
    ui.fijar_tamano({vista.ancho_logico, vista.alto_logico}, vista.escala);
    std::uint64_t cuadros = 0;
    bool seguir = true, mostrar_otra_vez = false;
    auto traducir = [&](const SDL_Event& e) {
      switch (e.type) {
        case SDL_QUIT:
          seguir = false;
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
            tamanos(vista);
            if (vista.ancho_fisico > 0 && vista.alto_fisico > 0)
              compositor.configurar_superficie(*superficie, vista.ancho_fisico, vista.alto_fisico);
            ui.fijar_tamano({vista.ancho_logico, vista.alto_logico}, vista.escala);
          } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            mostrar_otra_vez = true;
          } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
            ui.suceso({Evento::RatonFuera{}});
          }
          break;
        case SDL_MOUSEMOTION:
          ui.suceso({Evento::RatonMovido{{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}}});
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          BotonRaton b = e.button.button == SDL_BUTTON_RIGHT ? BotonRaton::Derecho
                         : e.button.button == SDL_BUTTON_MIDDLE ? BotonRaton::Medio
                                                                : BotonRaton::Izquierdo;
          ui.suceso({Evento::RatonMovido{{static_cast<float>(e.button.x), static_cast<float>(e.button.y)}}});
          if (e.type == SDL_MOUSEBUTTONDOWN) ui.suceso({Evento::BotonPulsado{b}});
          else ui.suceso({Evento::BotonSoltado{b}});
          break;
        }
        case SDL_MOUSEWHEEL:
          ui.suceso({Evento::Rueda{e.wheel.preciseX, e.wheel.preciseY, false}});
          break;
        case SDL_KEYDOWN:
          ui.suceso({Evento::TeclaPulsada{tecla_de(e.key.keysym.sym), mods_de(e.key.keysym.mod)}});
          break;
        case SDL_KEYUP:
          ui.suceso({Evento::TeclaSoltada{tecla_de(e.key.keysym.sym), mods_de(e.key.keysym.mod)}});
          break;
        case SDL_TEXTINPUT:
          ui.suceso({Evento::TextoEscrito{e.text.text}});
          break;
        case SDL_TEXTEDITING:
          ui.suceso({Evento::Composicion{e.edit.text, e.edit.start}});
          break;
        default:
          break;
      }
    };
    while (seguir) {
      // Espera al siguiente suceso o a lo siguiente que venza; sin nada
      // pendiente, espera sin tope.
      int espera = -1;
      if (auto t = ui.proximo_despertar()) {
        const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(*t - Reloj::now()).count();
        espera = static_cast<int>(std::clamp<long long>(falta, 0, 1000 * 60));
      }
      SDL_Event e;
      if (espera < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, espera)) {
        traducir(e);
        while (seguir && SDL_PollEvent(&e)) traducir(e);
      }
      ui.atender(Reloj::now());
      // Una ventana de tamaño 0 (minimizada) no dibuja nada.
      if (vista.ancho_fisico == 0 || vista.alto_fisico == 0) continue;
      if (ui.necesita_dibujar() || mostrar_otra_vez) {
        if (ui.necesita_dibujar()) ui.dibujar(*renderizador);
        renderizador->presentar(*superficie, vista, ui.fondo(), {});
        mostrar_otra_vez = false;
        ++cuadros;
        if (ajustes.al_presentar) ajustes.al_presentar(cuadros, vista, ui);
      }
    }
  }
  renderizador.reset();
  superficie.reset();
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}

}  // namespace telar
