#pragma once
// Un anillo acotado de un productor y un consumidor, cada uno en su hilo, sin
// cerrojos: el paso de paquetes entre el hilo del runtime y los hilos de la
// tubería. Cada lado solo escribe su propio índice; el otro lo lee con
// adquirir/liberar, así que lo que se mete se ve entero al sacarlo.
//
// Dormir y despertar no son cosa del anillo: quien lo usa mira `vacio` o
// `lleno` y duerme por su cuenta (un hilo en un atómico, el runtime en una
// espera del kit).

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>

namespace tavro::canal {

template <class T, std::size_t N>
class Anillo {
  static_assert(N > 0 && (N & (N - 1)) == 0, "la capacidad es una potencia de dos");

 public:
  static constexpr std::size_t CAPACIDAD = N;

  // Del productor. false (y el valor intacto) si está lleno.
  bool meter(T& valor) {
    const std::size_t c = cola_.load(std::memory_order_relaxed);
    if (c - cabeza_.load(std::memory_order_acquire) >= N) return false;
    huecos_[c & (N - 1)] = std::move(valor);
    cola_.store(c + 1, std::memory_order_release);
    return true;
  }

  // Del consumidor.
  std::optional<T> sacar() {
    const std::size_t h = cabeza_.load(std::memory_order_relaxed);
    if (h == cola_.load(std::memory_order_acquire)) return std::nullopt;
    std::optional<T> v(std::move(huecos_[h & (N - 1)]));
    // El hueco queda vacío y no guarda memoria del paquete que tuvo.
    huecos_[h & (N - 1)] = T();
    cabeza_.store(h + 1, std::memory_order_release);
    return v;
  }

  // Cualquiera de los dos lados: una foto, que el otro puede cambiar enseguida.
  bool vacio() const { return cabeza_.load(std::memory_order_acquire) == cola_.load(std::memory_order_acquire); }
  bool lleno() const { return cola_.load(std::memory_order_acquire) - cabeza_.load(std::memory_order_acquire) >= N; }

 private:
  // Cada índice en su línea de caché: productor y consumidor no se pisan.
  alignas(64) std::atomic<std::size_t> cabeza_{0};
  alignas(64) std::atomic<std::size_t> cola_{0};
  alignas(64) std::array<T, N> huecos_{};
};

}  // namespace tavro::canal
