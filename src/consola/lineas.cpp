/*
 * Carries lines from a blocking reader thread to a task on an executor, through a shared queue
 * guarded by a mutex. The sender queues a line and posts a wake-up, and the receiver takes lines
 * in order. Either end can let go first.
 */
#include "consola/lineas.hpp"

#include <asio/post.hpp>

#include "tavro/unicode.hpp"

namespace tavro::consola {

namespace {

// Con el candado tomado.
void despertar(const std::shared_ptr<detalle::EstadoLineas>& e) {
  if (!e->receptor_vivo) return;
  // The weak pointer keeps a posted wake-up from prolonging the queue's life.
  asio::post(e->ejecutor, [w = std::weak_ptr<detalle::EstadoLineas>(e)] {
    if (auto s = w.lock()) s->esperas.avisar_todas();
  });
}

// El lector de la entrada estándar es uno para todo el proceso: mientras el
// hilo vive, nadie más lee de él.
std::mutex& cerrojo_de_la_entrada() {
  static std::mutex m;
  return m;
}

}  // namespace

bool EmisorDeLineas::enviar(std::string linea) {
  if (!e_) return false;
  std::lock_guard g(e_->m);
  if (!e_->receptor_vivo) return false;
  e_->lineas.push_back(std::move(linea));
  despertar(e_);
  return true;
}

void EmisorDeLineas::soltar() {
  if (!e_) return;
  {
    std::lock_guard g(e_->m);
    e_->cerrada = true;
    despertar(e_);
  }
  // Runs after the lock is released, since dropping the last reference destroys the mutex.
  e_.reset();
}

std::optional<ReceptorDeLineas::Elemento> ReceptorDeLineas::intentar() {
  std::lock_guard g(e_->m);
  if (!e_->lineas.empty()) {
    std::string l = std::move(e_->lineas.front());
    e_->lineas.pop_front();
    return Elemento(std::move(l));
  }
  // Checked after the queue, so lines sent before closing still arrive. An empty Elemento means
  // closed, and nullopt means nothing yet.
  if (e_->cerrada) return Elemento{};
  return std::nullopt;
}

kit::Tarea<kit::Cancelable<ReceptorDeLineas::Elemento>> ReceptorDeLineas::recibir() {
  // The lambda holds `this`, so the receiver must stay in place while the task runs.
  return kit::esperar_hasta(e_->esperas, [this] { return intentar(); });
}

void ReceptorDeLineas::soltar() {
  if (!e_) return;
  {
    std::lock_guard g(e_->m);
    e_->receptor_vivo = false;
    e_->lineas.clear();
  }
  e_.reset();
}

std::pair<EmisorDeLineas, ReceptorDeLineas> cola_de_lineas(const kit::Ejecutor& ejecutor) {
  auto e = std::make_shared<detalle::EstadoLineas>(ejecutor);
  return {EmisorDeLineas(e), ReceptorDeLineas(e)};
}

void leer_lineas_en(LectorLineas& lector, EmisorDeLineas emisor) {
  for (;;) {
    auto leida = lector.siguiente();
    if (!leida.ok() || !leida->has_value()) break;
    const auto& bytes = **leida;
    std::string linea(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!linea.empty() && linea.back() == '\n') {
      linea.pop_back();
      if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    }
    // Invalid UTF-8 ends the reading, just as an error or the end of input does.
    if (!unicode::utf8_valido(linea)) break;
    if (!emisor.enviar(std::move(linea))) break;
  }
  emisor.soltar();
}

void hilo_lector_stdin(EmisorDeLineas emisor) {
  // Held until the loop ends, so a second reader thread waits here.
  std::lock_guard g(cerrojo_de_la_entrada());
  leer_lineas_en(lector_stdin(), std::move(emisor));
}

}  // namespace tavro::consola
