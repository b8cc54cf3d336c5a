#include "telar/simulador.hpp"

#include <cmath>
#include <thread>

namespace telar {

Simulador::Simulador(Aplicacion& app, escritura::Motor& motor, Tamano tamano, float escala)
    : ahora_(Instante{} + std::chrono::hours(1)) {
  interfaz_ = std::make_unique<Interfaz>(app, motor, *this);
  interfaz_->fijar_tamano(tamano, escala);
}

Simulador::~Simulador() = default;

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
  interfaz_->suceso({Evento::RatonMovido{p}});
}

void Simulador::pulsar(Punto p) {
  mover(p);
  interfaz_->suceso({Evento::BotonPulsado{BotonRaton::Izquierdo}});
}

void Simulador::soltar(Punto p) {
  mover(p);
  interfaz_->suceso({Evento::BotonSoltado{BotonRaton::Izquierdo}});
}

void Simulador::clic(Punto p, BotonRaton b) {
  mover(p);
  interfaz_->suceso({Evento::BotonPulsado{b}});
  interfaz_->suceso({Evento::BotonSoltado{b}});
}

bool Simulador::clic_en(std::string_view texto) {
  auto h = por_texto(texto);
  if (!h) return false;
  clic(h->centro());
  return true;
}

void Simulador::escribir(std::string_view texto) { interfaz_->suceso({Evento::TextoEscrito{std::string(texto)}}); }

void Simulador::tecla(Tecla t, Modificadores m) {
  interfaz_->suceso({Evento::TeclaPulsada{t, m}});
  interfaz_->suceso({Evento::TeclaSoltada{t, m}});
}

void Simulador::componer(std::string texto, std::int32_t cursor) {
  interfaz_->suceso({Evento::Composicion{std::move(texto), cursor}});
}

void Simulador::rueda(Punto p, float lineas) {
  mover(p);
  interfaz_->suceso({Evento::Rueda{0, lineas, false}});
}

void Simulador::avanzar(std::chrono::milliseconds ms) {
  ahora_ += ms;
  interfaz_->atender(ahora_);
}

bool Simulador::esperar_tareas(std::chrono::milliseconds tope) {
  const auto fin = Reloj::now() + tope;
  while (interfaz_->tareas_pendientes() > 0) {
    if (Reloj::now() > fin) return false;
    std::this_thread::yield();
  }
  interfaz_->atender(ahora_);
  return true;
}

dibujo::Vista Simulador::vista() const {
  const Tamano t = interfaz_->tamano();
  const float s = interfaz_->escala();
  dibujo::Vista v;
  v.ancho_logico = t.ancho;
  v.alto_logico = t.alto;
  v.escala = s;
  v.ancho_fisico = static_cast<std::uint32_t>(std::max(0.0f, std::round(t.ancho * s)));
  v.alto_fisico = static_cast<std::uint32_t>(std::max(0.0f, std::round(t.alto * s)));
  return v;
}

std::vector<std::uint8_t> Simulador::captura(dibujo::Renderizador& r) {
  interfaz_->dibujar(r);
  return r.captura(vista(), interfaz_->fondo());
}

void Simulador::redimensionar(Tamano t) { interfaz_->fijar_tamano(t, interfaz_->escala()); }

}  // namespace telar
