// El bucle de la ventana sobre SDL2. SDL_syswm.h trae las cabeceras del
// sistema de ventanas (Xlib o windows.h) para la escala de X11: solo aquí.
#include <SDL.h>
#include <SDL_syswm.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "telar/registro.hpp"
#include "telar/registro_de_cuadros.hpp"
#include "telar/sistema_sdl.hpp"
#include "telar/texto/motor.hpp"
#include "telar/ventana.hpp"
#include "telar/volcado_disposicion.hpp"

namespace telar {

namespace {

// El icono, de píxeles RGBA. Uno que no cuadra deja la ventana sin icono.
void poner_icono(SDL_Window* w, const IconoVentana& icono) {
  // The product is computed in std::size_t and each side stops at 1024, so it cannot overflow: a
  // 32 × 32 icon must bring exactly 4096 bytes.
  if (icono.ancho == 0 || icono.alto == 0 || icono.ancho > 1024 || icono.alto > 1024 ||
      icono.rgba.size() != std::size_t{icono.ancho} * icono.alto * 4) {
    registrar("el icono de la ventana no tiene el tamaño que dicen sus píxeles");
    return;
  }
  // SDL copia los píxeles al ponerlo: la superficie puede mirar los del
  // icono sin ser dueña.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icono.rgba.data()),
                                                      static_cast<int>(icono.ancho), static_cast<int>(icono.alto), 32,
                                                      static_cast<int>(icono.ancho * 4), SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    registrar(std::string("no se pudo preparar el icono de la ventana: ") + SDL_GetError());
    return;
  }
  SDL_SetWindowIcon(w, s);
  SDL_FreeSurface(s);
}

// La escala del sistema que SDL no da: en X11, el recurso Xft.dpi (el que
// fijan los escritorios) sobre 96, a cuartos; sin él, 1.
float escala_x11(SDL_Window* w) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(w, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    if (const char* dpi = XGetDefault(info.info.x11.display, "Xft", "dpi")) {
      const float v = std::strtof(dpi, nullptr);
      // Rounds to the nearest quarter: 110 dpi gives 4.58 quarters, then 5, so 1.25. The limits
      // correspond to scales 0.5 to 8, and text without a number reads as 0 and falls through to
      // 1.
      if (v >= 48 && v <= 768) return std::round(v / 96 * 4) / 4;
    }
  }
#else
  (void)w;
#endif
  return 1;
}

// Works on keycodes, which follow the keyboard layout, not on physical positions. Letters without
// a case become Otra; written text arrives separately through SDL_TEXTINPUT.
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

// Each mask covers the left and right key together, so any bit left is enough. The values are
// positional and must keep the field order of Modificadores.
Modificadores mods_de(Uint16 m) {
  return {(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_GUI) != 0};
}

// What the interface asks of the system, answered with SDL. It does not own the window, which must
// outlive its use. Sizes and areas come in logical units and are multiplied by k_, the inverse of
// the division applied to mouse positions in correr_ventana.
class PlataformaSdl final : public Plataforma {
 public:
  // `k`: unidades de SDL por unidad lógica.
  PlataformaSdl(SDL_Window* w, Uint32 despertador, float k) : w_(w), despertador_(despertador), k_(k) {}
  std::string leer_portapapeles() override {
    // SDL hands over a copy that the caller must release with SDL_free; a null result reads as
    // empty text.
    char* t = SDL_GetClipboardText();
    std::string r = t ? t : "";
    SDL_free(t);
    return r;
  }
  void escribir_portapapeles(std::string texto) override { SDL_SetClipboardText(texto.c_str()); }
  // Nothing is updated here: the new size comes back as a window event, which refreshes the view
  // and the surface. With k_ = 1.5, a width of 400 asks SDL for 600.
  void redimensionar(Tamano t) override {
    SDL_SetWindowSize(w_, static_cast<int>(std::lround(t.ancho * k_)), static_cast<int>(std::lround(t.alto * k_)));
  }
  void entrada_de_texto(std::optional<Rectangulo> area) override {
    if (!area) {
      SDL_StopTextInput();
      return;
    }
    // The area tells the input method where to place its candidates. Truncation could leave a thin
    // caret with width 0 (0.5 × 1.5 gives 0), hence the minimum of 1.
    SDL_Rect r{static_cast<int>(area->x * k_), static_cast<int>(area->y * k_),
               std::max(1, static_cast<int>(area->ancho * k_)), std::max(1, static_cast<int>(area->alto * k_))};
    SDL_SetTextInputRect(&r);
    SDL_StartTextInput();
  }
  Instante ahora() override { return Reloj::now(); }
  // The pushed event has no case in the loop's translation; its whole effect is to end the wait,
  // so that the interface gets its turn.
  void despertar() override {
    SDL_Event e;
    SDL_zero(e);
    e.type = despertador_;
    SDL_PushEvent(&e);
  }
  // El esquema del sistema llega por despertar(), que es seguro desde otro
  // hilo.
  std::unique_ptr<SeguidorEsquema> seguir_esquema(std::function<void(EsquemaColor)> al_cambiar) override {
    return seguir_esquema_sistema(std::move(al_cambiar));
  }

 private:
  SDL_Window* w_;
  Uint32 despertador_;
  float k_;
};

}  // namespace

// Decodes in two steps with libpng's simplified interface: the header first, to learn the size,
// then the pixels converted to RGBA whatever the format of the file. Any failure gives no icon.
std::optional<IconoVentana> icono_de_png(std::span<const std::uint8_t> png) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return std::nullopt;
  img.format = PNG_FORMAT_RGBA;
  // Checked before reserving memory, so a header announcing a huge image costs nothing; the
  // largest accepted one takes 1024 × 1024 × 4 bytes. Leaving before the final read means freeing
  // libpng's state by hand.
  if (img.width == 0 || img.height == 0 || img.width > 1024 || img.height > 1024) {
    png_image_free(&img);
    return std::nullopt;
  }
  IconoVentana r;
  r.ancho = img.width;
  r.alto = img.height;
  r.rgba.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means rows without padding, which gives the exact byte count poner_icono
  // demands. This call frees libpng's state whether it succeeds or fails.
  if (!png_image_finish_read(&img, nullptr, r.rgba.data(), 0, nullptr)) return std::nullopt;
  return r;
}

// Blocks until the window is closed and then returns 0; returns 1 if SDL, the window or its native
// handle cannot be obtained. Each early exit undoes what was already started.
int correr_ventana(Aplicacion& app, escritura::Motor& motor, dibujo::Compositor& compositor,
                   const AjustesVentana& ajustes) {
  sdl::preparar_sistema();
  // The hints go before SDL_Init because SDL reads them while starting video.
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  // En Windows, coordenadas de SDL en puntos escalados y el área de dibujo
  // en píxeles: la razón entre ambos es la escala de la pantalla.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    registrar(std::string("SDL no arrancó: ") + SDL_GetError());
    return 1;
  }
  // Oculta hasta saber la escala, que puede cambiar su tamaño.
  SDL_Window* w = SDL_CreateWindow(ajustes.titulo.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   static_cast<int>(ajustes.tamano.ancho), static_cast<int>(ajustes.tamano.alto),
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!w) {
    registrar(std::string("no se pudo crear la ventana: ") + SDL_GetError());
    SDL_Quit();
    return 1;
  }
  // La escala: píxeles por punto de SDL (r) y, encima, lo que falte para la
  // pedida o la de X11; k son los puntos de SDL por unidad lógica.
  int lw0 = 0, pw0 = 0, h0 = 0;
  SDL_GetWindowSize(w, &lw0, &h0);
  SDL_GetWindowSizeInPixels(w, &pw0, &h0);
  // Only the widths count; h0 is a throwaway for both heights. 1500 pixels over 1000 points give r
  // = 1.5.
  const float r = lw0 > 0 && pw0 > 0 ? static_cast<float>(pw0) / static_cast<float>(lw0) : 1.0f;
  float escala = r;
  // A requested scale outside 0.5 to 8 is ignored. The X11 resource is consulted only when r is 1:
  // otherwise SDL already reflects the screen's scale.
  if (ajustes.escala && *ajustes.escala >= 0.5f && *ajustes.escala <= 8) escala = *ajustes.escala;
  else if (r == 1.0f) escala = escala_x11(w);
  // With r = 1 and Xft.dpi at 144, escala and k are 1.5, and 800 logical units become 1200 points.
  // With r = 1.5 and nothing requested, k is 1 and SDL does all the scaling.
  const float k = escala / r;
  if (k != 1.0f) {
    SDL_SetWindowSize(w, static_cast<int>(std::lround(ajustes.tamano.ancho * k)),
                      static_cast<int>(std::lround(ajustes.tamano.alto * k)));
    // The first centring was computed for the unscaled size.
    SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  SDL_SetWindowMinimumSize(w, static_cast<int>(std::lround(ajustes.minimo.ancho * k)),
                           static_cast<int>(std::lround(ajustes.minimo.alto * k)));
  if (ajustes.icono) poner_icono(w, *ajustes.icono);
  SDL_ShowWindow(w);
  // SDL may begin with text input active on desktops; it stays off until the interface asks for it
  // through entrada_de_texto.
  SDL_StopTextInput();
  const auto nativa = sdl::ventana_nativa(w);
  if (!nativa) {
    registrar(std::string("SDL no da la ventana del sistema: ") + SDL_GetError());
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 1;
  }
  const Uint32 despertador = SDL_RegisterEvents(1);
  PlataformaSdl plataforma(w, despertador, k);

  // Refreshes the view from the window's current size. k stays fixed while the pixel ratio is read
  // again, so a move to another screen changes the scale. For 1200 pixels, 1200 points and k =
  // 1.5, the scale is 1.5 and the logical width 800.
  auto tamanos = [&](dibujo::Vista& v) {
    int lw = 0, lh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(w, &lw, &lh);
    SDL_GetWindowSizeInPixels(w, &pw, &ph);
    v.ancho_fisico = static_cast<std::uint32_t>(std::max(0, pw));
    v.alto_fisico = static_cast<std::uint32_t>(std::max(0, ph));
    // El tamaño lógico sale del físico: los dos casan con la escala.
    v.escala = lw > 0 ? static_cast<float>(pw) / static_cast<float>(lw) * k : escala;
    v.ancho_logico = static_cast<float>(pw) / v.escala;
    v.alto_logico = static_cast<float>(ph) / v.escala;
  };
  dibujo::Vista vista;
  tamanos(vista);
  auto superficie = compositor.crear_superficie(*nativa, vista.ancho_fisico, vista.alto_fisico);
  auto renderizador = compositor.crear_renderizador();
  {
    // The inner block destroys the interface before the renderer, the surface and the window are
    // released below.
    Interfaz ui(app, motor, plataforma);
    ui.guardar_historial(false);
    ui.fijar_tamano({vista.ancho_logico, vista.alto_logico}, vista.escala);
    std::uint64_t cuadros = 0;
    auto registro_cuadros = RegistroDeCuadros::desde_entorno();
    using Fase = RegistroDeCuadros::Fase;
    // mostrar_otra_vez records that the system asked for the window's contents again, even if the
    // interface has not changed.
    bool seguir = true, mostrar_otra_vez = false;
    auto volcado = VolcadoDisposicion::del_entorno();
    auto traducir = [&](const SDL_Event& e) {
      switch (e.type) {
        case SDL_QUIT:
          seguir = false;
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
            tamanos(vista);
            // A size of 0 never reaches the surface, which keeps its last configuration while the
            // loop skips drawing.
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
          // SDL gives points and the interface expects logical units: with k = 1.5, x = 300
          // becomes 200.
          ui.suceso({Evento::RatonMovido{{static_cast<float>(e.motion.x) / k, static_cast<float>(e.motion.y) / k}}});
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          BotonRaton b = e.button.button == SDL_BUTTON_RIGHT ? BotonRaton::Derecho
                         : e.button.button == SDL_BUTTON_MIDDLE ? BotonRaton::Medio
                                                                : BotonRaton::Izquierdo;
          // The position goes first, so the button acts on what lies under the pointer even if no
          // motion event came before.
          ui.suceso({Evento::RatonMovido{{static_cast<float>(e.button.x) / k, static_cast<float>(e.button.y) / k}}});
          // Button events carry no modifiers, so they are asked for separately. The click count (2
          // for a double click) is clamped to fit in 8 bits.
          if (e.type == SDL_MOUSEBUTTONDOWN)
            ui.suceso({Evento::BotonPulsado{b, mods_de(static_cast<Uint16>(SDL_GetModState())),
                                            static_cast<std::uint8_t>(std::clamp<int>(e.button.clicks, 1, 255))}});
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
          // Text still being composed by the input method; the final text arrives as
          // SDL_TEXTINPUT.
          ui.suceso({Evento::Composicion{e.edit.text, e.edit.start}});
          break;
        default:
          break;
      }
    };
    // Each turn waits, empties the event queue, lets the interface attend to what is due, and
    // draws at most one frame.
    while (seguir) {
      // Espera al siguiente suceso o a lo siguiente que venza; sin nada
      // pendiente, espera sin tope.
      int espera = -1;
      if (auto t = ui.proximo_despertar()) {
        const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(*t - Reloj::now()).count();
        // An overdue moment gives 0 and does not block; a distant one is cut to a minute and
        // recalculated next turn. Milliseconds are truncated, so 16.7 left wait 16 and the
        // remainder passes in waits of 0.
        espera = static_cast<int>(std::clamp<long long>(falta, 0, 1000 * 60));
      }
      SDL_Event e;
      // Running out of time yields no event and goes straight on to the interface. Draining the
      // queue before drawing makes a burst of mouse moves cost one frame, not one each.
      if (espera < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, espera)) {
        traducir(e);
        while (seguir && SDL_PollEvent(&e)) traducir(e);
      }
      registro_cuadros.medir(Fase::Maquetacion, [&] { ui.atender(Reloj::now()); });
      // Una ventana de tamaño 0 (minimizada) no dibuja nada.
      if (vista.ancho_fisico == 0 || vista.alto_fisico == 0) continue;
      if (ui.necesita_dibujar() || mostrar_otra_vez) {
        // When the system only asked to show the window again, layout and drawing are skipped and
        // what the renderer already has is presented.
        if (ui.necesita_dibujar()) {
          registro_cuadros.medir(Fase::Maquetacion, [&] { ui.maquetar(); });
          registro_cuadros.medir(Fase::Dibujo, [&] { ui.dibujar(*renderizador); });
        }
        // Un cuadro igual al anterior no se vuelve a copiar a la ventana,
        // salvo que el sistema haya pedido mostrarla de nuevo.
        const auto hecho = registro_cuadros.medir(Fase::Presentacion, [&] {
          return renderizador->presentar(*superficie, vista, ui.fondo(), {}, mostrar_otra_vez);
        });
        // Cleared only after presenting: a request that arrives at size 0 stays pending until the
        // window has a size again.
        mostrar_otra_vez = false;
        // The first frame is number 1, and one presented without changes counts too.
        ++cuadros;
        registro_cuadros.cuadro(cuadros, hecho);
        if (volcado) volcado->tras_presentar(ui);
        if (ajustes.al_presentar) ajustes.al_presentar(cuadros, vista, ui);
      }
    }
  }
  // The surface was created on the native window, so it must go before the window, and the window
  // before SDL closes its connection to the system.
  renderizador.reset();
  superficie.reset();
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}

}  // namespace telar
