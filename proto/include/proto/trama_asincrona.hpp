#pragma once
// `leer_trama` para lectores de corrutinas, sobre la misma `LecturaTrama`.
//
//   auto r = co_await proto::leer_trama_asincrona<asio::awaitable<proto::LeidoTrama>>(
//       lector, proto::TOPE_CANAL_INTERNO);
//
// `lector.leer(span)` devuelve algo que se espera con co_await y da un
// `tavro::Resultado<std::size_t>` (0 al final del flujo). `Tarea` es el tipo
// de corrutina del llamador, con `LeidoTrama` como valor.

#include "proto/trama.hpp"

namespace proto {

template <class Tarea, class L>
Tarea leer_trama_asincrona(L& lector, std::uint64_t max, bool secreta = false) {
  LecturaTrama t(max, secreta);
  while (!t.lista()) {
    tavro::Resultado<std::size_t> r = co_await lector.leer(t.hueco());
    if (!r.ok()) co_return LeidoTrama(FalloTrama::flujo(std::move(r).error()));
    if (*r == 0) co_return LeidoTrama(FalloTrama::fin(!t.empezada()));
    if (auto e = t.avanzar(*r)) co_return LeidoTrama(FalloTrama(*e));
  }
  co_return LeidoTrama(t.tomar());
}

}  // namespace proto
