// En Linux la consola avisa con señales: SIGINT es Ctrl-C y SIGTERM el
// apagado del sistema. SIGHUP no es el cierre de la consola: en el servicio
// en primer plano pide la recarga, y lo lee el anfitrión del servicio.

#include <signal.h>

#include <asio/signal_set.hpp>

#include "windows/sistema/senales_interno.hpp"

namespace tavro::sistema {

namespace {

struct BuzonLinux final : OyentesDeParada::Buzon {
  explicit BuzonLinux(const kit::Ejecutor& e) : Buzon(e), senales(e) {}
  asio::signal_set senales;
};

void escuchar(const std::shared_ptr<BuzonLinux>& buzon) {
  buzon->senales.async_wait([w = std::weak_ptr<BuzonLinux>(buzon)](const std::error_code& ec, int senal) {
    auto b = w.lock();
    if (ec || !b) return;
    const auto evento = senal == SIGINT ? EventoDeConsola::ctrl_c : EventoDeConsola::apagado;
    b->eventos[static_cast<std::size_t>(evento)].fetch_add(1);
    b->esperas.avisar_todas();
    escuchar(b);
  });
}

}  // namespace

Resultado<std::shared_ptr<OyentesDeParada::Buzon>> crear_buzon(const kit::Ejecutor& ejecutor) {
  auto buzon = std::make_shared<BuzonLinux>(ejecutor);
  std::error_code ec;
  buzon->senales.add(SIGINT, ec);
  if (!ec) buzon->senales.add(SIGTERM, ec);
  if (ec) return Error::de_errno(ec.value());
  escuchar(buzon);
  return std::shared_ptr<OyentesDeParada::Buzon>(std::move(buzon));
}

}  // namespace tavro::sistema
