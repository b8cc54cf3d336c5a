// Presentar un marco de 1040 × 660: el búfer de la ventana (MIT-SHM en X11)
// frente a la superficie de ventana de SDL, que hace el mismo trabajo por su
// cuenta. Necesita una pantalla: en esta máquina, bajo Xvfb
// (`xvfb-run -s '-screen 0 1280x800x24' build/rel/bancos/banco-presentacion`).

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "buffer_ventana.hpp"
#include "telar/sistema_sdl.hpp"

namespace {

constexpr int kAncho = 1040;
constexpr int kAlto = 660;

struct Sdl {
  // The member initialiser runs SDL_Init, so ok already holds the outcome once the object exists.
  bool ok = SDL_Init(SDL_INIT_VIDEO) == 0;
  ~Sdl() { SDL_Quit(); }
};

// On failure the state is already marked as skipped, so a caller that gets null just returns;
// otherwise it owns the window and must destroy it.
SDL_Window* ventana_nueva(benchmark::State& state) {
  // Being a local static, SDL starts on the first call, is shared by both benchmarks and shuts
  // down at process exit.
  static Sdl sdl;
  if (!sdl.ok) {
    state.SkipWithError((std::string("SDL_Init: ") + SDL_GetError()).c_str());
    return nullptr;
  }
  SDL_Window* v = SDL_CreateWindow("banco de presentación", 0, 0, kAncho, kAlto, SDL_WINDOW_SHOWN);
  if (v == nullptr) state.SkipWithError((std::string("SDL_CreateWindow: ") + SDL_GetError()).c_str());
  return v;
}

void BM_presentar_buffer_ventana(benchmark::State& state) {
  SDL_Window* v = ventana_nueva(state);
  if (v == nullptr) return;
  {
    // This inner scope destroys the buffer before the window it presents to.
    const auto nativa = telar::sdl::ventana_nativa(v);
    // Without a native handle an error result is built instead, so one check below covers both
    // failures.
    auto buffer = nativa ? tavro::pincel::BufferVentana::crear(*nativa)
                         : tavro::Resultado<tavro::pincel::BufferVentana>(tavro::Error::mensaje(SDL_GetError()));
    if (!buffer.ok() || !buffer.valor().configurar(kAncho, kAlto).ok()) {
      state.SkipWithError("no se pudo crear el búfer de la ventana");
    } else {
      std::uint32_t n = 0;
      for (auto _ : state) {
        // Consecutive frames differ in one pixel: n = 1 writes 0xFF000001, and the mask keeps the
        // counter out of the top byte.
        buffer.valor().pixeles()[0] = 0xFF000000u | (++n & 0xFFFFFFu);
        if (!buffer.valor().presentar().ok()) state.SkipWithError("presentar falló");
        SDL_PumpEvents();
      }
    }
  }
  SDL_DestroyWindow(v);
}
BENCHMARK(BM_presentar_buffer_ventana)->Unit(benchmark::kMicrosecond);

void BM_presentar_superficie_sdl(benchmark::State& state) {
  SDL_Window* v = ventana_nueva(state);
  if (v == nullptr) return;
  // The surface belongs to the window, so it is not freed here.
  SDL_Surface* s = SDL_GetWindowSurface(v);
  if (s == nullptr) {
    state.SkipWithError((std::string("SDL_GetWindowSurface: ") + SDL_GetError()).c_str());
  } else {
    std::uint32_t n = 0;
    for (auto _ : state) {
      static_cast<std::uint32_t*>(s->pixels)[0] = 0xFF000000u | (++n & 0xFFFFFFu);
      if (SDL_UpdateWindowSurface(v) != 0) state.SkipWithError("SDL_UpdateWindowSurface falló");
      // Events are pumped inside the timed loop in both benchmarks, so the comparison stays even.
      SDL_PumpEvents();
    }
  }
  SDL_DestroyWindow(v);
}
BENCHMARK(BM_presentar_superficie_sdl)->Unit(benchmark::kMicrosecond);

}  // namespace
