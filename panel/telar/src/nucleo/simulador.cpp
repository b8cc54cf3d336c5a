/*
 * Drives an interface without a window, by turning gestures into events and drawing after them
 * when needed. Gestures go through suceso(), which hands over the event and then draws into the
 * chosen renderer or the null one. Searches walk the current tree and return copies, whose centre
 * can then be clicked. Timers follow a simulated time that avanzar() moves, while waiting for
 * tasks uses the real clock.
 */
#include "telar/simulador.hpp"

#include <cmath>
#include <thread>

namespace telar {

namespace {

// Un renderizador que solo guarda las capas: el simulador dibuja en él tras
// cada suceso, como la ventana, para que el parpadeo y el método de entrada
// vayan igual que con una ventana.
class RenderizadorNulo final : public dibujo::Renderizador {
 public:
  dibujo::PilaCapas& pila() override { return pila_; }
  std::pair<std::uint32_t, std::uint32_t> dimensiones_svg(const dibujo::ManejadorSvg&) override { return {16, 16}; }
  dibujo::Presentado presentar(dibujo::Superficie&, const dibujo::Vista&, Color, const std::function<void()>&,
                               bool) override {
    return {};
  }
  std::vector<std::uint8_t> captura(const dibujo::Vista&, Color) override { return {}; }

 private:
  dibujo::PilaCapas pila_;
};

}  // namespace

// The size is set before the first drawing, which happens here, so searches can already be made
// before any event is sent.
Simulador::Simulador(Aplicacion& app, escritura::Motor& motor, Tamano tamano, float escala)
    : ahora_(Instante{} + std::chrono::hours(1)), nulo_(std::make_unique<RenderizadorNulo>()) {
  interfaz_ = std::make_unique<Interfaz>(app, motor, *this);
  interfaz_->fijar_tamano(tamano, escala);
  dibujar_si_hace_falta();
}

void Simulador::suceso(const Evento& e) {
  interfaz_->suceso(e);
  dibujar_si_hace_falta();
}

// The events sent by f reach the interface at once; only the drawing waits. Three events inside
// give at most one drawing, at the end.
void Simulador::rafaga(const std::function<void()>& f) {
  en_rafaga_ = true;
  f();
  en_rafaga_ = false;
  dibujar_si_hace_falta();
}

void Simulador::dibujar_si_hace_falta() {
  if (!en_rafaga_ && interfaz_->necesita_dibujar()) interfaz_->dibujar(renderizador_ ? *renderizador_ : *nulo_);
}

// The pointer is not owned, so the renderer must live as long as it is in use. Null goes back to
// the one that only keeps layers.
void Simulador::usar_renderizador(dibujo::Renderizador* r) { renderizador_ = r; }

Simulador::~Simulador() = default;

// The result is a snapshot: after an event that moves or changes controls, search again before
// using the rectangles.
std::vector<Hallado> Simulador::todos() {
  std::vector<Hallado> r;
  interfaz_->recorrer([&](const InfoWidget& i) {
    Hallado h;
    h.tipo = std::string(i.tipo);
    if (i.id) h.id = *i.id;
    h.texto = i.texto;
    h.limites = i.limites;
    r.push_back(std::move(h));
  });
  return r;
}

// The whole text must match exactly, and the first match in traversal order wins.
std::optional<Hallado> Simulador::por_texto(std::string_view texto) {
  for (auto& h : todos())
    if (h.texto == texto) return h;
  return std::nullopt;
}

std::optional<Hallado> Simulador::por_id(std::string_view id) {
  for (auto& h : todos())
    if (h.id && *h.id == id) return h;
  return std::nullopt;
}

void Simulador::mover(Punto p) {
  raton_ = p;
  suceso({Evento::RatonMovido{p}});
}

void Simulador::salir() { suceso({Evento::RatonFuera{}}); }

void Simulador::pulsar(Punto p) {
  mover(p);
  suceso({Evento::BotonPulsado{BotonRaton::Izquierdo}});
}

// Moves before releasing, so pulsar(a) followed by soltar(b) makes a drag from a to b.
void Simulador::soltar(Punto p) {
  mover(p);
  suceso({Evento::BotonSoltado{BotonRaton::Izquierdo}});
}

void Simulador::clic(Punto p, BotonRaton b, Modificadores m) {
  mover(p);
  suceso({Evento::BotonPulsado{b, m}});
  suceso({Evento::BotonSoltado{b}});
}

void Simulador::clics(Punto p, std::uint8_t veces) {
  mover(p);
  // Each press carries its place in the series: for 2, press 1, release, press 2, release. With 0
  // only the pointer moves.
  for (std::uint8_t i = 1; i <= veces; ++i) {
    suceso({Evento::BotonPulsado{BotonRaton::Izquierdo, {}, i}});
    suceso({Evento::BotonSoltado{BotonRaton::Izquierdo}});
  }
}

bool Simulador::clic_en(std::string_view texto) {
  auto h = por_texto(texto);
  if (!h) return false;
  clic(h->centro());
  return true;
}

void Simulador::escribir(std::string_view texto) { suceso({Evento::TextoEscrito{std::string(texto)}}); }

void Simulador::tecla(Tecla t, Modificadores m) {
  suceso({Evento::TeclaPulsada{t, m}});
  suceso({Evento::TeclaSoltada{t, m}});
}

void Simulador::componer(std::string texto, std::int32_t cursor) {
  suceso({Evento::Composicion{std::move(texto), cursor}});
}

void Simulador::rueda(Punto p, float lineas) {
  mover(p);
  suceso({Evento::Rueda{0, lineas, false}});
}

// Time jumps in one step without waiting: 500 ms means a single call to atender() with the final
// time, not one for each moment between.
void Simulador::avanzar(std::chrono::milliseconds ms) {
  ahora_ += ms;
  interfaz_->atender(ahora_);
  dibujar_si_hace_falta();
}

bool Simulador::esperar_tareas(std::chrono::milliseconds tope) {
  // Tasks run for real, so the limit is measured with the real clock and the simulated time stays
  // still. On running out it returns false without attending to anything.
  const auto fin = Reloj::now() + tope;
  while (interfaz_->tareas_pendientes() > 0) {
    if (Reloj::now() > fin) return false;
    std::this_thread::yield();
  }
  interfaz_->atender(ahora_);
  dibujar_si_hace_falta();
  return true;
}

dibujo::Vista Simulador::vista() const {
  const Tamano t = interfaz_->tamano();
  const float s = interfaz_->escala();
  dibujo::Vista v;
  v.ancho_logico = t.ancho;
  v.alto_logico = t.alto;
  v.escala = s;
  // Negative values are cut to 0 before the cast, which would be undefined for them. A width of
  // 801 at scale 1.25 is 1001.25 and gives 1001.
  v.ancho_fisico = static_cast<std::uint32_t>(std::max(0.0f, std::round(t.ancho * s)));
  v.alto_fisico = static_cast<std::uint32_t>(std::max(0.0f, std::round(t.alto * s)));
  return v;
}

std::vector<std::uint8_t> Simulador::captura(dibujo::Renderizador& r) {
  // Draws even if nothing changed, because this renderer may not have received the latest layers.
  interfaz_->dibujar(r);
  return r.captura(vista(), interfaz_->fondo());
}

void Simulador::redimensionar(Tamano t) { interfaz_->fijar_tamano(t, interfaz_->escala()); }

}  // namespace telar
