/*
 * Passes log messages to a single process-wide callback, with an atomic level that discards
 * unwanted ones before touching the mutex that guards the callback.
 */
#include "lindero/registro.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace lindero {

namespace {
// -1: nadie escucha.
std::atomic<int> nivel_maximo{-1};
std::mutex cerrojo;
std::shared_ptr<const Registrador> actual;
}  // namespace

// An empty callback turns logging off; otherwise the new one replaces the last.
void fijar_registrador(Registrador registrador, Nivel hasta) {
  std::lock_guard l(cerrojo);
  if (registrador) {
    actual = std::make_shared<const Registrador>(std::move(registrador));
    nivel_maximo.store(static_cast<int>(hasta), std::memory_order_release);
  } else {
    actual.reset();
    nivel_maximo.store(-1, std::memory_order_release);
  }
}

bool registra(Nivel nivel) { return static_cast<int>(nivel) <= nivel_maximo.load(std::memory_order_acquire); }

void registrar(Nivel nivel, std::string_view destino, std::string_view mensaje, std::initializer_list<Campo> campos) {
  if (!registra(nivel)) return;
  std::shared_ptr<const Registrador> r;
  {
    std::lock_guard l(cerrojo);
    // This copy keeps the callback alive if another thread replaces it during the call.
    r = actual;
  }
  // Fuera del cerrojo: el registrador puede tardar o registrar a su vez.
  if (r) (*r)(nivel, destino, mensaje, std::span<const Campo>(campos.begin(), campos.size()));
}

}  // namespace lindero
