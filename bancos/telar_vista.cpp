// La vista y la maquetación de 1 000 filas (texto, texto monoespaciado y
// botón en cada una) dentro de un área de desplazamiento: lo que cuesta cada
// mensaje en una página larga. Los textos ya están en la caché, como tras el
// primer cuadro. Y lo mismo con una lista virtual.
#include <benchmark/benchmark.h>

#include "telar/aplicacion.hpp"
#include "telar/lista_virtual.hpp"

namespace {

using namespace telar;

class PlataformaQuieta final : public Plataforma {
 public:
  std::string leer_portapapeles() override { return {}; }
  void escribir_portapapeles(std::string) override {}
  void redimensionar(Tamano) override {}
  void entrada_de_texto(std::optional<Rectangulo>) override {}
  Instante ahora() override { return Instante{}; }
  void despertar() override {}
};

class MilFilas final : public Aplicacion {
 public:
  Tarea actualizar(Mensaje) override { return {}; }
  Elemento vista() override {
    Columna c;
    c.espacio(2);
    for (int i = 0; i < 1000; ++i)
      c.con(Elemento(fila(texto("equipo-" + std::to_string(i)).tamano(14).ancho(Longitud::llenar()),
                          texto("fd00::" + std::to_string(i)).tamano(12).monoespaciada(),
                          boton(Elemento(texto("Editar").tamano(14))).al_pulsar(Mensaje(i)))
                         .espacio(10)
                         .alinear(Alineacion::Centro)));
    return Elemento(desplazable(Elemento(std::move(c))));
  }
};

// Las mismas filas en una lista virtual: solo se construyen y se maquetan
// las que se ven (todas miden lo mismo: una sola clave).
class MilFilasVirtuales final : public Aplicacion {
 public:
  Tarea actualizar(Mensaje) override { return {}; }
  Elemento vista() override {
    ListaVirtual l(1000, [](std::size_t i) {
      return Elemento(fila(texto("equipo-" + std::to_string(i)).tamano(14).ancho(Longitud::llenar()),
                           texto("fd00::" + std::to_string(i)).tamano(12).monoespaciada(),
                           boton(Elemento(texto("Editar").tamano(14))).al_pulsar(Mensaje(static_cast<int>(i))))
                          .espacio(10)
                          .alinear(Alineacion::Centro));
    });
    l.espacio(2).clave([](std::size_t) -> std::uint64_t { return 0; });
    return Elemento(desplazable(Elemento(std::move(l))));
  }
};

void BM_VistaYMaquetacion1000FilasVirtuales(benchmark::State& estado) {
  escritura::Motor motor(escritura::fuentes_del_sistema());
  PlataformaQuieta p;
  MilFilasVirtuales app;
  Interfaz ui(app, motor, p, 1);
  ui.fijar_tamano({1040, 660}, 1);
  ui.rehacer_vista();
  for (auto _ : estado) ui.rehacer_vista();
}
BENCHMARK(BM_VistaYMaquetacion1000FilasVirtuales)->Unit(benchmark::kMillisecond);

void BM_VistaYMaquetacion1000Filas(benchmark::State& estado) {
  escritura::Motor motor(escritura::fuentes_del_sistema());
  PlataformaQuieta p;
  MilFilas app;
  Interfaz ui(app, motor, p, 1);
  ui.fijar_tamano({1040, 660}, 1);
  ui.rehacer_vista();  // el primer cuadro llena la caché de textos
  for (auto _ : estado) ui.rehacer_vista();
}
BENCHMARK(BM_VistaYMaquetacion1000Filas)->Unit(benchmark::kMillisecond);

}  // namespace

