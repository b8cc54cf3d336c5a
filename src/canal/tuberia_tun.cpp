/*
 * Carries packets between two bounded queues and the pipe, with one task per direction.
 * `desde_handle` hands one end of each queue to the tasks and keeps the other two, so a task that
 * ends closes its queue and the opposite side notices.
 */
#include "canal/tuberia_tun.hpp"

#include "canal/extremo_de_red.hpp"
#include "canal/paquetes.hpp"

namespace tavro::canal {

kit::Tarea<Resultado<std::size_t>> EscritorTun::escribir(std::span<const std::uint8_t> paquete) {
  // Spares the copy when the writer task has gone; the queue can still close during the wait
  // below, hence the second check.
  if (cola_.cerrada()) co_return error_de_tuberia_rota();
  proto::Bytes copia(paquete.begin(), paquete.end());
  if (const auto enviado = co_await cola_.enviar(std::move(copia)); enviado.cancelada() || !*enviado)
    co_return error_de_tuberia_rota();
  // Means queued, not written: 65536 bytes also get their size back, and the writer task then
  // stops on them.
  co_return paquete.size();
}

Resultado<TuberiaTun> TuberiaTun::desde_handle(const kit::Ejecutor& ejecutor, windows::Handle handle) {
  TAVRO_PROBAR(auto extremo, extremo_de_red(ejecutor, std::move(handle)));
  auto [hacia_bucle, del_lector] = kit::cola<proto::Bytes>(PAQUETES_EN_COLA);
  auto [hacia_escritor, del_bucle] = kit::cola<proto::Bytes>(PAQUETES_EN_COLA);
  kit::lanzar(ejecutor, extremo->leer_paquetes(std::move(hacia_bucle)));
  kit::lanzar(ejecutor, extremo->escribir_lotes(std::move(del_bucle)));
  return TuberiaTun(std::move(del_lector), std::move(hacia_escritor));
}

kit::Tarea<void> leer_paquetes(std::shared_ptr<TuberiaAsincrona> tuberia, kit::Emisor<proto::Bytes> cola) {
  LectorDeRegistros lector(std::move(tuberia));
  for (;;) {
    auto largo = co_await lector.leer_largo();
    if (!largo.ok()) co_return;
    proto::Bytes paquete(*largo);
    if (!(co_await lector.leer(paquete)).ok()) co_return;
    // While the queue is full nothing more is read from the pipe, so the monitor is slowed too.
    if (const auto enviado = co_await cola.enviar(std::move(paquete)); enviado.cancelada() || !*enviado) co_return;
  }
}

kit::Tarea<void> escribir_lotes(std::shared_ptr<TuberiaAsincrona> tuberia, kit::Receptor<proto::Bytes> cola) {
  Lote lote;
  for (;;) {
    auto primero = co_await cola.recibir();
    if (primero.cancelada() || !*primero) co_return;
    if (!lote.anadir(**primero).ok()) co_return;
    bool cerrada = false;
    // Solo lo que ya está en la cola: juntar nunca hace esperar a un paquete.
    while (lote.admite_otro()) {
      auto otro = cola.intentar();
      // No value means empty for now; a value without a packet means closed.
      if (!otro) break;
      if (!*otro) {
        cerrada = true;
        break;
      }
      if (!lote.anadir(**otro).ok()) co_return;
    }
    if (!(co_await tuberia->escribir_todo(lote.bytes())).ok()) co_return;
    lote.vaciar();
    if (cerrada) co_return;
  }
}

}  // namespace tavro::canal
