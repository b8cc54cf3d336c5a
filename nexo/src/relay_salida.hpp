#pragma once
// La cola de tramas que salen por un flujo de relay, acotada: lo que no cabe
// se suelta (son paquetes QUIC, que ya saben perderse). Una sola tarea
// escribe, y junta en cada escritura lo que haya en cola.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "kit/espera.hpp"
#include "relay_flujo.hpp"

namespace nexo::relay {

class SalidaTramas {
 public:
  explicit SalidaTramas(std::size_t maximo) : maximo_(maximo) {}

  // false si está llena o terminada (la trama se suelta).
  bool poner(std::vector<std::uint8_t> trama) {
    if (terminada_ || cola_.size() >= maximo_) return false;
    cola_.push_back(std::move(trama));
    esperas_.avisar_todas();
    return true;
  }
  // No entra nada más; el escritor vacía lo que queda y acaba.
  void terminar() {
    terminada_ = true;
    esperas_.avisar_todas();
  }
  bool terminada() const { return terminada_; }

  // Escribe hasta que se termine y vacíe, o hasta que el flujo falle.
  kit::Tarea<tavro::Hecho> escribir_en(Flujo& flujo) {
    std::vector<std::uint8_t> lote;
    for (;;) {
      auto hay = co_await kit::esperar_hasta(esperas_, [this]() -> std::optional<bool> {
        if (!cola_.empty()) return true;
        if (terminada_) return false;
        return std::nullopt;
      });
      if (hay.cancelada() || !*hay) co_return tavro::Hecho{};
      lote.clear();
      while (!cola_.empty() && lote.size() < LOTE) {
        lote.insert(lote.end(), cola_.front().begin(), cola_.front().end());
        cola_.pop_front();
      }
      auto r = co_await flujo.escribir(lote);
      if (!r) {
        terminar();
        cola_.clear();
        co_return r;
      }
    }
  }

 private:
  static constexpr std::size_t LOTE = 64 * 1024;
  std::size_t maximo_;
  std::deque<std::vector<std::uint8_t>> cola_;
  kit::ListaEsperas esperas_;
  bool terminada_ = false;
};

}  // namespace nexo::relay
