// Las páginas del panel de punta a punta: la vista, la maquetación y el
// dibujo (con el renderizador de verdad, en un búfer de memoria) de la
// página de auditoría con 1 000 entradas (se muestran 300) y de la del
// registro con 5 000 líneas, a 1040 × 660 y escala 1. Un cuadro entero (la
// superficie recién configurada: la vista se reconstruye y todo se
// redibuja), uno sin cambios (se vuelve a dibujar el mismo árbol, como al
// pasar el ratón por encima de nada: el renderizador no encuentra daños) y
// uno tras un mensaje que no cambia nada (la vista se reconstruye y se
// maqueta igual; tampoco hay daños). El registro construye solo las líneas
// que se ven y mide cada línea una vez: se mide también el cuadro de una
// lectura con todas las líneas nuevas, y el desplazamiento.
#include <benchmark/benchmark.h>

#include "comun.hpp"
#include "estados.hpp"
#include "pincel/compositor.hpp"

namespace {

namespace d = telar::dibujo;
using namespace panel;

class PlataformaQuieta final : public telar::Plataforma {
 public:
  std::string leer_portapapeles() override { return {}; }
  void escribir_portapapeles(std::string) override {}
  void redimensionar(telar::Tamano) override {}
  void entrada_de_texto(std::optional<telar::Rectangulo>) override {}
  telar::Instante ahora() override { return telar::Instante{}; }
  void despertar() override {}
};

struct Ventana {
  PlataformaQuieta plataforma;
  prueba::AplicacionDePrueba app;
  telar::Interfaz ui;
  std::unique_ptr<d::Compositor> compositor;
  std::unique_ptr<d::Renderizador> renderizador;
  std::unique_ptr<d::Superficie> superficie;
  d::Vista vista{1040, 660, 1040, 660, 1};

  explicit Ventana(Panel p) : app(std::move(p)), ui(app, prueba::motor(), plataforma, 1) {
    compositor = std::move(*pincel::compositor::crear(
        {}, std::nullopt, prueba::motor(), [](d::VentanaNativa) { return std::make_unique<pincel::prueba::BufferEnMemoria>(); }));
    renderizador = compositor->crear_renderizador();
    superficie = compositor->crear_superficie({}, vista.ancho_fisico, vista.alto_fisico);
    ui.fijar_tamano({1040, 660}, 1);
    cuadro();
  }

  void cuadro() {
    ui.rehacer_vista();
    dibujar();
  }
  void dibujar() {
    ui.dibujar(*renderizador);
    renderizador->presentar(*superficie, vista, ui.fondo(), {});
  }
};

Panel auditoria() {
  Panel p = prueba::principal();
  p.seccion = Seccion::Auditoria;
  p.auditoria = Respuesta<std::vector<proto::EntradaAuditoria>>::bien(prueba::auditoria_de(1000));
  return p;
}

Panel registro() {
  Panel p = prueba::principal();
  p.seccion = Seccion::Registro;
  p.registro = Respuesta<proto::ListaRegistro>::bien(prueba::registro_de(5000, 250));
  return p;
}

void completo(benchmark::State& estado, Panel p) {
  Ventana v(std::move(p));
  for (auto _ : estado) {
    // Configurar borra la historia del renderizador: el cuadro se dibuja entero.
    v.compositor->configurar_superficie(*v.superficie, v.vista.ancho_fisico, v.vista.alto_fisico);
    v.cuadro();
  }
}

void sin_cambios(benchmark::State& estado, Panel p) {
  Ventana v(std::move(p));
  v.dibujar();
  for (auto _ : estado) v.dibujar();
}

void reconstruido(benchmark::State& estado, Panel p) {
  Ventana v(std::move(p));
  v.cuadro();
  for (auto _ : estado) v.cuadro();
}

// Un día nuevo del registro (5 000 líneas que no se habían visto, todas
// distintas): la vista, la medida de cada línea nueva, la maquetación y el
// dibujo entero. Es el cuadro más caro de la página, una vez por lectura.
void RegistroLineasNuevas(benchmark::State& estado) {
  Ventana v(registro());
  std::size_t vuelta = 0;
  for (auto _ : estado) {
    estado.PauseTiming();
    auto l = *v.app.panel.registro.valor();
    ++vuelta;
    for (std::size_t i = 0; i < l.lineas.size(); ++i)
      l.lineas[i].texto = "Línea " + std::to_string(i) + " de la lectura " + std::to_string(vuelta) + ": " + l.lineas[i].texto;
    v.app.panel.registro = Respuesta<proto::ListaRegistro>::bien(std::move(l));
    v.compositor->configurar_superficie(*v.superficie, v.vista.ancho_fisico, v.vista.alto_fisico);
    estado.ResumeTiming();
    v.cuadro();
  }
}

// Tres líneas de rueda abajo y arriba por turnos sobre la página del
// registro: la maquetación de las filas que entran y el dibujo de lo dañado.
void RegistroDesplazar(benchmark::State& estado) {
  Ventana v(registro());
  v.ui.suceso({telar::Evento::RatonMovido{{600, 400}}});
  v.dibujar();
  bool abajo = false;
  for (auto _ : estado) {
    abajo = !abajo;
    v.ui.suceso({telar::Evento::Rueda{0, abajo ? -3.0f : 3.0f, false}});
    v.dibujar();
  }
}

void AuditoriaCuadroCompleto(benchmark::State& e) { completo(e, auditoria()); }
void AuditoriaCuadroSinCambios(benchmark::State& e) { sin_cambios(e, auditoria()); }
void RegistroCuadroCompleto(benchmark::State& e) { completo(e, registro()); }
void RegistroCuadroSinCambios(benchmark::State& e) { sin_cambios(e, registro()); }
void AuditoriaReconstruida(benchmark::State& e) { reconstruido(e, auditoria()); }
void RegistroReconstruido(benchmark::State& e) { reconstruido(e, registro()); }
BENCHMARK(AuditoriaCuadroCompleto)->Unit(benchmark::kMillisecond);
BENCHMARK(AuditoriaReconstruida)->Unit(benchmark::kMillisecond);
BENCHMARK(RegistroReconstruido)->Unit(benchmark::kMillisecond);
BENCHMARK(AuditoriaCuadroSinCambios)->Unit(benchmark::kMillisecond);
BENCHMARK(RegistroCuadroCompleto)->Unit(benchmark::kMillisecond);
BENCHMARK(RegistroCuadroSinCambios)->Unit(benchmark::kMillisecond);
BENCHMARK(RegistroLineasNuevas)->Unit(benchmark::kMillisecond);
BENCHMARK(RegistroDesplazar)->Unit(benchmark::kMillisecond);

}  // namespace

// La página de los equipos con 1 000 equipos: el cuadro entero; escribir una
// letra en la búsqueda (el filtro, la vista, la maquetación y el dibujo de lo
// dañado: la letra «e» la pasan todos, el peor caso); y un estado nuevo en el
// que solo cambia el RTT de un equipo.
namespace {

Panel mil_equipos() {
  auto r = prueba::respuesta_base();
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  r.equipos.resize(1);
  for (int i = 1; i < 1000; ++i) {
    auto e = prueba::equipo("equipo-" + std::to_string(i), static_cast<std::uint8_t>(i % 250 + 2), false, i % 3 == 0,
                            i % 9 == 0, 800 + static_cast<std::uint64_t>(i) * 100);
    e.equipo[0] = static_cast<std::uint8_t>(i >> 8);
    e.equipo[1] = static_cast<std::uint8_t>(i);
    e.etiquetas = {static_cast<std::uint32_t>(i % 2 ? 3 : 7)};
    r.equipos.push_back(std::move(e));
  }
  Panel p = prueba::con_respuesta(std::move(r));
  p.seccion = Seccion::Equipos;
  return p;
}

void EquiposCuadroCompleto(benchmark::State& e) { completo(e, mil_equipos()); }

void EquiposEscribirUnaLetra(benchmark::State& estado) {
  Ventana v(mil_equipos());
  bool letra = false;
  for (auto _ : estado) {
    letra = !letra;
    v.app.panel.busqueda = letra ? "e" : "";
    v.cuadro();
  }
}

void EquiposCambiaUnRtt(benchmark::State& estado) {
  Ventana v(mil_equipos());
  std::uint64_t rtt = 1000;
  for (auto _ : estado) {
    estado.PauseTiming();
    auto r = *v.app.panel.estado.valor();
    r.equipos[3].vista->rtt_us = (rtt += 1000);
    v.app.panel.estado = Respuesta<proto::RespuestaApi>::bien(std::move(r));
    estado.ResumeTiming();
    v.cuadro();
  }
}

BENCHMARK(EquiposCuadroCompleto)->Unit(benchmark::kMillisecond);
BENCHMARK(EquiposEscribirUnaLetra)->Unit(benchmark::kMillisecond);
BENCHMARK(EquiposCambiaUnRtt)->Unit(benchmark::kMillisecond);

}  // namespace
