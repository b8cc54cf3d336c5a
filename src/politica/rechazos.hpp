#pragma once
// La cuenta de los rechazos del cortafuegos, compartida entre el cortafuegos
// (que dice qué filtros cuentan) y el manejador de los eventos de rechazo,
// que corre en los hilos de la plataforma de filtrado, a veces varios a la vez.
// Solo cuentan los rechazos de los dos bloqueos de entrada del túnel; de cada
// ráfaga se registran a lo sumo cinco, y luego uno más cada seis segundos.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "kit/reloj.hpp"

namespace tavro::politica {

class RegistroRechazos {
 public:
  using Instante = kit::Instante;

  static constexpr std::uint32_t FICHAS_MAXIMAS = 5;
  static constexpr std::chrono::seconds RECARGA{6};

  // Sin ids que contar, el cubo lleno y el contador a 0. Los hilos de la
  // plataforma leen `reloj`, que debe vivir lo que viva la cuenta.
  static std::shared_ptr<RegistroRechazos> nuevo(const kit::Reloj& reloj = kit::reloj_del_sistema());

  // Los ids que cuentan desde ahora (los dos bloqueos de entrada).
  void publicar_ids(std::set<std::uint64_t> ids);
  bool es_nuestro(std::uint64_t filtro) const;

  // Suma un rechazo.
  void contar() { rechazados_.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t rechazados() const { return rechazados_.load(std::memory_order_relaxed); }
  void reiniciar() { rechazados_.store(0, std::memory_order_relaxed); }

  // Si este rechazo puede registrarse: recarga el cubo por el tiempo pasado
  // y, si queda una ficha, la gasta.
  bool tomar_ficha();

 private:
  explicit RegistroRechazos(const kit::Reloj& reloj);

  const kit::Reloj& reloj_;
  mutable std::shared_mutex candado_ids_;
  std::set<std::uint64_t> ids_;
  std::mutex candado_cubo_;
  std::uint32_t fichas_ = FICHAS_MAXIMAS;
  Instante ultima_recarga_;
  std::atomic<std::uint64_t> rechazados_{0};
};

}  // namespace tavro::politica
