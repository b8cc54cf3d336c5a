// Bancos del renderizador del panel: una ventana de 1040 × 660 con 100 filas
// (cuatro columnas de 25) de texto, botones e iconos. Un cuadro entero a
// escala 1 y 2, un cuadro sin cambios y uno en el que cambia el texto de una
// fila. El búfer de presentación es de memoria: aquí no cuenta la copia a la
// ventana.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "comun.hpp"
#include "lib/renderizador.hpp"
#include "motor_prueba.hpp"
#include "pincel/compositor.hpp"

namespace {

namespace d = telar::dibujo;
using namespace pincel;

const std::string kIcono =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 24 24">)"
    R"(<circle cx="12" cy="12" r="10" fill="#2e6b4a"/>)"
    R"(<path d="M7 12.5l3.2 3.2L17 9" fill="none" stroke="#fff" stroke-width="2.2" stroke-linecap="round"/></svg>)";

struct Ventana {
  prueba::MotorPrueba motor;
  std::unique_ptr<d::Compositor> compositor;
  std::unique_ptr<d::Renderizador> renderizador;
  std::unique_ptr<d::Superficie> superficie;
  d::ManejadorSvg icono{1, {std::make_shared<const std::vector<std::uint8_t>>(kIcono.begin(), kIcono.end())}};
  float escala;
  d::Vista vista;

  explicit Ventana(float s) : escala(s) {
    compositor = std::move(*compositor::crear({}, std::nullopt, motor,
                                              [](d::VentanaNativa) { return std::make_unique<prueba::BufferEnMemoria>(); }));
    renderizador = compositor->crear_renderizador();
    vista = {static_cast<std::uint32_t>(1040 * s), static_cast<std::uint32_t>(660 * s), 1040, 660, s};
    superficie = compositor->crear_superficie({}, vista.ancho_fisico, vista.alto_fisico);
  }

  void texto(d::CapaDibujo& c, std::string s, d::Rectangulo r, float tamano, d::Color color) {
    d::TextoCapa::Cacheado t;
    t.contenido = std::move(s);
    t.limites = r;
    t.tamano = tamano;
    t.alto_linea = tamano * 1.3f;
    t.recorte = r;
    t.color = color;
    c.textos.push_back({d::ElementoCapa<d::TextoCapa>::Vivo{{t}}});
  }

  // La vista entera, como la reconstruye el conjunto de herramientas en cada
  // cuadro; `cambiada` es la fila cuyo texto lleva otra cuenta.
  void escena(int cambiada = -1, int cuenta = 0) {
    auto& pila = renderizador->pila();
    pila.reiniciar({0, 0, 1040, 660});
    auto& c = pila.actual();
    for (int i = 0; i < 100; ++i) {
      const float x = static_cast<float>(i / 25) * 260 + 4, y = static_cast<float>(i % 25) * 26 + 4;
      c.cuadros.push_back(prueba::cuadro({x, y, 252, 24}, i % 2 ? d::Color{1, 1, 1, 1} : d::Color{0.95f, 0.95f, 0.95f, 1},
                                         4, 1, {0.85f, 0.85f, 0.85f, 1}));
      c.cuadros.push_back(prueba::cuadro({x + 186, y + 3, 60, 18}, {0.184f, 0.478f, 0.306f, 1}, 4, 0));
      std::string nombre = "equipo-" + std::to_string(i) + " 10.42.0." + std::to_string(i + 2);
      if (i == cambiada) nombre += " (" + std::to_string(cuenta) + ")";
      texto(c, nombre, {x + 24, y + 4, 160, 18}, 12, {0.125f, 0.129f, 0.141f, 1});
      texto(c, "Editar", {x + 196, y + 5, 48, 16}, 10, {1, 1, 1, 1});
      d::ImagenCapa::Vectorial v;
      v.svg = icono;
      v.limites = {x + 4, y + 4, 16, 16};
      c.imagenes.push_back({v});
    }
  }

  void presentar() { renderizador->presentar(*superficie, vista, {0.969f, 0.969f, 0.969f, 1}, {}); }
};

void CuadroCompleto(benchmark::State& estado) {
  Ventana v(static_cast<float>(estado.range(0)));
  v.escena();
  v.presentar();
  for (auto _ : estado) {
    // Configurar borra la historia: el siguiente cuadro se dibuja entero.
    v.compositor->configurar_superficie(*v.superficie, v.vista.ancho_fisico, v.vista.alto_fisico);
    v.escena();
    v.presentar();
  }
}
BENCHMARK(CuadroCompleto)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void CuadroSinCambios(benchmark::State& estado) {
  Ventana v(1);
  v.escena();
  v.presentar();
  v.presentar();
  for (auto _ : estado) v.presentar();
}
BENCHMARK(CuadroSinCambios)->Unit(benchmark::kMicrosecond);

void CuadroSinCambiosReconstruido(benchmark::State& estado) {
  Ventana v(1);
  v.escena();
  v.presentar();
  for (auto _ : estado) {
    v.escena();
    v.presentar();
  }
}
BENCHMARK(CuadroSinCambiosReconstruido)->Unit(benchmark::kMicrosecond);

void CambiaUnTexto(benchmark::State& estado) {
  Ventana v(1);
  v.escena(37, 0);
  v.presentar();
  int cuenta = 0;
  for (auto _ : estado) {
    v.escena(37, ++cuenta % 2);
    v.presentar();
  }
}
BENCHMARK(CambiaUnTexto)->Unit(benchmark::kMicrosecond);

}  // namespace
