#include "kit/intervalo.hpp"

namespace kit {

Intervalo::Intervalo(const Ejecutor& ejecutor, Reloj::duration periodo, bool inmediato)
    : reloj_(ejecutor), periodo_(periodo), proximo_(Reloj::now() + (inmediato ? Reloj::duration::zero() : periodo)) {}

Intervalo::~Intervalo() {
  if (apuntada_) apuntada_->espera = nullptr;
}

std::optional<Intervalo::Elemento> Intervalo::intentar() {
  if (Reloj::now() < proximo_) return std::nullopt;
  const auto previsto = proximo_;
  proximo_ += periodo_;
  return previsto;
}

Tarea<Intervalo::Elemento> Intervalo::siguiente() {
  for (;;) {
    if (auto t = intentar()) co_return *t;
    reloj_.expires_at(proximo_);
    asio::error_code ec;
    co_await reloj_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    auto estado = co_await asio::this_coro::cancellation_state;
    if (estado.cancelled() != asio::cancellation_type::none) lanzar_cancelada();
  }
}

void Intervalo::apuntar(Espera* e) {
  if (apuntada_) apuntada_->espera = nullptr;
  apuntada_ = std::make_shared<Apuntada>(Apuntada{e});
  reloj_.expires_at(proximo_);
  reloj_.async_wait([a = apuntada_](const asio::error_code& ec) {
    if (!ec && a->espera) a->espera->avisar();
  });
}

void Intervalo::quitar(Espera* e) {
  if (apuntada_ && apuntada_->espera == e) {
    apuntada_->espera = nullptr;
    apuntada_.reset();
    reloj_.cancel();
  }
}

}  // namespace kit
