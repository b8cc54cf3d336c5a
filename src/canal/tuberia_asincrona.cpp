/*
 * Gathers partial reads until the destination is full; an end midway yields the short count, while
 * a read error discards it.
 */
#include "canal/tuberia_asincrona.hpp"

namespace tavro::canal {

kit::Tarea<Resultado<std::size_t>> leer_exacto(TuberiaAsincrona& tuberia, std::span<std::uint8_t> destino) {
  std::size_t hechos = 0;
  while (hechos < destino.size()) {
    auto r = co_await tuberia.leer(destino.subspan(hechos));
    if (!r.ok()) co_return std::move(r).error();
    if (*r == 0) break;
    hechos += *r;
  }
  co_return hechos;
}

}  // namespace tavro::canal
