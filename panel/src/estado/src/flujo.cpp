/*
 * Cancels a flow once and runs its callback after releasing the mutex, so the callback can use the
 * link again without waiting on that lock.
 */
#include "panel/flujo.hpp"

namespace panel {

void EnlaceFlujo::cancelar() {
  std::function<void()> f;
  {
    std::lock_guard g(m_);
    if (cancelado_) return;
    cancelado_ = true;
    f = std::move(al_cancelar_);
  }
  if (f) f();
}

bool EnlaceFlujo::cancelado() const {
  std::lock_guard g(m_);
  return cancelado_;
}

void EnlaceFlujo::al_cancelar(std::function<void()> f) {
  {
    std::lock_guard g(m_);
    if (!cancelado_) {
      al_cancelar_ = std::move(f);
      return;
    }
  }
  f();
}

}  // namespace panel
