#include "kit/temporizador.hpp"

#include <utility>

namespace kit {

Temporizador::Temporizador(const Ejecutor& ejecutor)
    : reloj_(reloj_de(ejecutor)), espera_(ejecutor), marca_(std::make_shared<Marca>()) {}

Temporizador::~Temporizador() { cancelar(); }

std::uint64_t Temporizador::preparar(Instante instante) {
  reloj_.desarmar(*this);
  const auto turno = ++marca_->turno;
  vence_ = instante;
  reloj_.armar(*this);
  return turno;
}

void Temporizador::cancelar() {
  ++marca_->turno;
  reloj_.desarmar(*this);
  espera_.cancel();
}

Tarea<Cancelable<void>> Temporizador::esperar_hasta(Instante instante) {
  // Una cancelación que llegó antes de empezar no despertaría a nadie.
  if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
    co_return cancelada;
  const auto turno = preparar(instante);
  const auto m = marca_;
  asio::error_code ec;
  co_await espera_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  if (llego(*m, turno, ec)) co_return Cancelable<void>{};
  // Con el turno intacto el temporizador sigue vivo: la espera se abandonó y
  // el reloj no debe despertarla ya.
  if (m->turno == turno) reloj_.desarmar(*this);
  co_return cancelada;
}

}  // namespace kit
