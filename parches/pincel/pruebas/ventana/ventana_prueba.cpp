// La ventana de prueba del búfer de presentación: una ventana de SDL cuyo
// marco se dibuja con cairo directamente en los píxeles del búfer de la
// ventana y se presenta con él (MIT-SHM en X11, sección DIB en Windows).
//
// Dibuja cuatro cuadrantes de colores puros con un círculo negro suavizado
// en el centro. Cada clic gira los colores de los cuadrantes; el texto
// escrito se junta y Intro lo dice; Escape cierra. Lo que pasa lo escribe
// en la salida, una línea por cosa, para que la prueba espere a cada una:
//
//   listo ANCHO ALTO     el primer marco está en la ventana
//   marco N              se presentó el marco N
//   clic X Y             clic en (X, Y) del área de la ventana
//   texto T              Intro con el texto T escrito hasta entonces
//
// Sale con 0 al cerrar, con 1 si algo falla.

#include <SDL.h>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "../../buffer_ventana.hpp"
#include "telar/sistema_sdl.hpp"

namespace {

using tavro::pincel::BufferVentana;

constexpr int kAncho = 320;
constexpr int kAlto = 240;

struct Color {
  double r, g, b;
};
// Arriba a la izquierda, arriba a la derecha, abajo a la izquierda, abajo a
// la derecha; cada clic los desplaza uno.
constexpr Color kColores[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};

void linea(const std::string& texto) {
  std::fputs(texto.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int fallo(const std::string& que) {
  std::fprintf(stderr, "ventana-prueba: %s\n", que.c_str());
  return 1;
}

void dibujar(BufferVentana& buffer, int giro) {
  const int w = buffer.ancho();
  const int h = buffer.alto();
  cairo_surface_t* superficie = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(buffer.pixeles()), CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_t* cr = cairo_create(superficie);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (int i = 0; i < 4; ++i) {
    const Color& c = kColores[(i + giro) % 4];
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, (i % 2) * (w / 2), (i / 2) * (h / 2), w / 2 + (i % 2) * (w % 2),
                    h / 2 + (i / 2) * (h % 2));
    cairo_fill(cr);
  }
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_arc(cr, w / 2.0, h / 2.0, 20.5, 0, 6.283185307179586);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(superficie);
  cairo_surface_destroy(superficie);
}

// El bucle de la ventana: dibuja y presenta cuando hace falta, espera
// eventos. Devuelve el código de salida.
int bucle(SDL_Window* ventana) {
  const auto nativa = telar::sdl::ventana_nativa(ventana);
  if (!nativa) return fallo(std::string("SDL no da la ventana del sistema: ") + SDL_GetError());
  auto creado = BufferVentana::crear(*nativa);
  if (!creado.ok()) return fallo(creado.error().texto());
  BufferVentana buffer = std::move(creado).valor();

  int giro = 0;
  int marcos = 0;
  bool hay_que_dibujar = true;
  bool hay_que_presentar = true;
  std::string texto;
  for (;;) {
    if (hay_que_dibujar || hay_que_presentar) {
      int w = 0;
      int h = 0;
      SDL_GetWindowSizeInPixels(ventana, &w, &h);
      // Con un lado 0 (ventana minimizada) no hay nada que dibujar.
      if (w > 0 && h > 0) {
        if (auto hecho = buffer.configurar(w, h); !hecho.ok()) return fallo(hecho.error().texto());
        if (hay_que_dibujar || buffer.estado() == tavro::pincel::EstadoPresentacion::sin_presentar) {
          dibujar(buffer, giro);
        }
        if (auto hecho = buffer.presentar(); !hecho.ok()) return fallo(hecho.error().texto());
        ++marcos;
        if (marcos == 1) linea("listo " + std::to_string(w) + " " + std::to_string(h));
        linea("marco " + std::to_string(marcos));
      }
      hay_que_dibujar = false;
      hay_que_presentar = false;
    }
    SDL_Event ev;
    if (SDL_WaitEvent(&ev) == 0) return fallo(std::string("SDL_WaitEvent: ") + SDL_GetError());
    do {
      switch (ev.type) {
        case SDL_QUIT:
          return 0;
        case SDL_WINDOWEVENT:
          if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) hay_que_presentar = true;
          if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) hay_que_dibujar = true;
          break;
        case SDL_MOUSEBUTTONDOWN:
          linea("clic " + std::to_string(ev.button.x) + " " + std::to_string(ev.button.y));
          giro = (giro + 1) % 4;
          hay_que_dibujar = true;
          break;
        case SDL_TEXTINPUT:
          texto += ev.text.text;
          break;
        case SDL_KEYDOWN:
          if (ev.key.keysym.sym == SDLK_ESCAPE) return 0;
          if (ev.key.keysym.sym == SDLK_RETURN) linea("texto " + texto);
          break;
        default:
          break;
      }
    } while (SDL_PollEvent(&ev) == 1);
  }
}

}  // namespace

int main(int, char**) {
  SDL_SetMainReady();
  telar::sdl::preparar_sistema();
  int codigo = 1;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    codigo = fallo(std::string("SDL_Init: ") + SDL_GetError());
  } else if (SDL_Window* ventana =
                 SDL_CreateWindow("Tavro: prueba de la ventana", SDL_WINDOWPOS_UNDEFINED,
                                  SDL_WINDOWPOS_UNDEFINED, kAncho, kAlto, SDL_WINDOW_SHOWN);
             ventana == nullptr) {
    codigo = fallo(std::string("SDL_CreateWindow: ") + SDL_GetError());
  } else {
    SDL_StartTextInput();
    codigo = bucle(ventana);
    SDL_StopTextInput();
    SDL_DestroyWindow(ventana);
  }
  SDL_Quit();
  return codigo;
}
