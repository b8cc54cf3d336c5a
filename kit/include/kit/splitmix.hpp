#pragma once
// Generador SplitMix64 compartido: cada extracción avanza el estado con una
// sola suma atómica, así que dos extracciones a la vez nunca dan lo mismo. Es
// rápido y no criptográfico (el comienzo al azar de la selección, retrasos);
// lo que debe ser imprevisible sale de `tavro::bytes_al_azar`.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kit {

class SplitMix64 {
 public:
  static constexpr std::uint64_t INCREMENTO = 0x9E3779B97F4A7C15ULL;

  explicit SplitMix64(std::uint64_t semilla) : estado_(semilla) {}
  // Sembrado con 8 bytes de la fuente de aleatorios del programa.
  static SplitMix64 del_sistema();
  SplitMix64(const SplitMix64& o) : estado_(o.estado_.load()) {}

  std::uint64_t siguiente() {
    std::uint64_t z = estado_.fetch_add(INCREMENTO, std::memory_order_relaxed) + INCREMENTO;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Un retraso al azar de 0 a `maximo`, ambos extremos posibles.
  std::chrono::nanoseconds retraso(std::chrono::nanoseconds maximo) {
    const auto d = static_cast<std::uint64_t>(maximo.count() < 0 ? 0 : maximo.count());
    return std::chrono::nanoseconds(static_cast<std::int64_t>(siguiente() % (d + 1)));
  }

  std::uint64_t estado() const { return estado_.load(); }

 private:
  std::atomic<std::uint64_t> estado_;
};

// El generador del hilo para quien no tiene uno propio (la selección).
SplitMix64& generador_del_hilo();

}  // namespace kit
