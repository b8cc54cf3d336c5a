// La memoria residente de la ventana de 100 filas (texto, botón e icono en
// cada una, cuatro columnas de 25) a escala 2, de 1040 × 660 lógicos: una
// ventana de verdad del conjunto de herramientas, con el pintor y el búfer
// de la ventana (MIT-SHM), tras presentar su primer cuadro y tras unos
// cuantos más con el ratón moviéndose por encima. Cuenta todo el proceso:
// SDL, Xlib, las fuentes, los cachés del pintor y el búfer de 2080 × 1320.
// Necesita una pantalla que quepa la ventana: en esta máquina, bajo Xvfb
// (`xvfb-run -s '-screen 0 2200x1400x24' build/rel/bancos/banco-memoria_ventana`).
// Lo que mide va en los contadores: rss_MB (VmRSS) y pico_MB (VmHWM).

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pincel/compositor.hpp"
#include "telar/ventana.hpp"

namespace {

using namespace telar;

// Un valor de /proc/self/status en MB (viene en kB).
double estado_mb(const char* campo) {
  std::ifstream f("/proc/self/status");
  std::string linea;
  while (std::getline(f, linea))
    if (linea.rfind(campo, 0) == 0) return std::strtod(linea.c_str() + std::strlen(campo), nullptr) / 1024.0;
  return -1;
}

std::shared_ptr<const std::vector<std::uint8_t>> icono() {
  static const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 24 24">)"
      R"(<circle cx="12" cy="12" r="10" fill="#2e6b4a"/>)"
      R"(<path d="M7 12.5l3.2 3.2L17 9" fill="none" stroke="#fff" stroke-width="2.2" stroke-linecap="round"/></svg>)";
  static const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(svg.begin(), svg.end());
  return bytes;
}

class CienFilas final : public Aplicacion {
 public:
  Tarea actualizar(Mensaje) override { return {}; }
  Elemento vista() override {
    Fila columnas;
    columnas.espacio(8).relleno(4);
    for (int c = 0; c < 4; ++c) {
      Columna col;
      col.espacio(2).ancho(Longitud::llenar());
      for (int i = c * 25; i < (c + 1) * 25; ++i)
        col.con(Elemento(contenedor(Elemento(fila(svg_de_bytes(icono()).ancho(Longitud::fija(16)).alto(Longitud::fija(16))
                                                      .estilo([](const Tema& t, bool) {
                                                        return std::optional<Color>(t.extendida.primario.base.color);
                                                      }),
                                                  texto("equipo-" + std::to_string(i) + " 10.42.0." + std::to_string(i + 2))
                                                      .tamano(12)
                                                      .ancho(Longitud::llenar()),
                                                  boton(Elemento(texto("Editar").tamano(10))).al_pulsar(Mensaje(i)))
                                                 .espacio(6)
                                                 .alinear(Alineacion::Centro)))
                             .estilo(estilo::contenedor_caja)
                             .ancho(Longitud::llenar())));
      columnas.con(Elemento(std::move(col)));
    }
    return Elemento(std::move(columnas));
  }
};

void BM_MemoriaVentana100FilasEscala2(benchmark::State& estado) {
  for (auto _ : estado) {
    escritura::Motor motor(escritura::fuentes_del_sistema());
    // El compositor de la ventana del programa: presenta por el búfer del
    // sistema (MIT-SHM).
    auto compositor = pincel::compositor::crear({}, std::nullopt, motor);
    if (!compositor) {
      estado.SkipWithError("sin compositor");
      return;
    }
    CienFilas app;
    AjustesVentana ajustes;
    ajustes.titulo = "banco de memoria";
    ajustes.escala = 2;
    double primero = 0;
    std::vector<Punto> botones;
    ajustes.al_presentar = [&](std::uint64_t n, const dibujo::Vista& v, Interfaz& ui) {
      if (n == 1) {
        if (v.ancho_fisico != 2080 || v.alto_fisico != 1320) estado.SkipWithError("la ventana no es de 2080 × 1320");
        primero = estado_mb("VmRSS:");
        ui.recorrer([&](const InfoWidget& i) {
          if (i.tipo == "boton") botones.push_back({i.limites.x + i.limites.ancho / 2, i.limites.y + i.limites.alto / 2});
        });
      }
      // Unos cuantos cuadros más: el ratón pasa de un botón a otro (cada
      // paso cambia lo que se ve y trae un cuadro), y a salir. Las
      // coordenadas de SDL son físicas: en X11 la escala es toda del
      // conjunto de herramientas.
      SDL_Event e{};
      if (n <= 20 && !botones.empty()) {
        const Punto p = botones[(n * 7) % botones.size()];
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<Sint32>(p.x * v.escala);
        e.motion.y = static_cast<Sint32>(p.y * v.escala);
      } else {
        e.type = SDL_QUIT;
      }
      SDL_PushEvent(&e);
    };
    if (correr_ventana(app, motor, *compositor.valor(), ajustes) != 0) {
      estado.SkipWithError("no se pudo abrir la ventana (¿sin pantalla?)");
      return;
    }
    estado.counters["rss_primer_cuadro_MB"] = primero;
    estado.counters["pico_MB"] = estado_mb("VmHWM:");
  }
}
BENCHMARK(BM_MemoriaVentana100FilasEscala2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
