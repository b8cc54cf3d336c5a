/*
 * Carries a process result from a publishing side to a coroutine through shared state guarded by a
 * mutex. Publishing stores the value, raises a version counter and posts a wake-up to the
 * receiver's executor. The coroutine compares that counter with the last one it saw, then returns
 * or suspends.
 */
#include "windows/sandbox/vigia.hpp"

#include <asio/post.hpp>

namespace tavro::sandbox {

namespace {
// Con el candado tomado.
void despertar(const std::shared_ptr<detalle::EstadoVigia>& e) {
  if (!e->receptor_vivo) return;
  // The weak pointer keeps a queued wake-up from prolonging the life of the state.
  asio::post(e->ejecutor, [w = std::weak_ptr<detalle::EstadoVigia>(e)] {
    if (auto s = w.lock()) s->esperas.avisar_todas();
  });
}
}  // namespace

void EmisorDeSalida::publicar(ResultadoDeEspera valor) {
  if (!e_) return;
  std::lock_guard g(e_->m);
  e_->valor = std::move(valor);
  ++e_->version;
  despertar(e_);
}

void EmisorDeSalida::soltar() {
  if (!e_) return;
  {
    std::lock_guard g(e_->m);
    e_->cerrada = true;
    despertar(e_);
  }
  e_.reset();
}

void VigiaDeSalida::soltar() {
  if (!e_) return;
  {
    std::lock_guard g(e_->m);
    e_->receptor_vivo = false;
  }
  e_.reset();
}

kit::Tarea<ResultadoDeEspera> VigiaDeSalida::esperar() {
  kit::Espera espera(co_await asio::this_coro::executor);
  for (;;) {
    {
      std::lock_guard g(e_->m);
      // Tested before cerrada, so a value published just before the sender let go is still
      // delivered.
      if (e_->version != vista_) {
        vista_ = e_->version;
        if (e_->valor) co_return *e_->valor;
      } else if (e_->cerrada) {
        co_return Error::mensaje("se perdió la espera");
      }
    }
    // The lock is already released here, so the publisher is not blocked while the coroutine
    // sleeps.
    kit::Apunte apunte(e_->esperas, espera);
    // Abandonada por quien esperaba (un plazo u otra rama): nadie mira ya el valor.
    if ((co_await espera.esperar()).cancelada()) co_return Error::mensaje("la espera se canceló");
  }
}

std::pair<EmisorDeSalida, VigiaDeSalida> vigia_de_salida(const kit::Ejecutor& ejecutor) {
  auto e = std::make_shared<detalle::EstadoVigia>(ejecutor);
  return {EmisorDeSalida(e), VigiaDeSalida(e)};
}

}  // namespace tavro::sandbox
