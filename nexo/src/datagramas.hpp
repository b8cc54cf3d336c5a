#pragma once
// Las colas de datagramas de una conexión, en los dos sentidos, y sus cuentas.
// Son acotadas: si la aplicación o la red no dan abasto se pierden los más
// viejos, como se perderían en la red.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace nexo::detalle {

class Datagramas {
 public:
  // Salientes.
  void encolar(std::vector<std::uint8_t> datos);
  bool hay_salientes() const { return !salientes_.empty(); }
  std::span<const std::uint8_t> primero() const { return salientes_.front(); }
  void primero_enviado();
  void primero_descartado();
  void olvidar_salientes() { salientes_.clear(); }

  // Entrantes.
  void llegado(std::span<const std::uint8_t> datos);
  std::optional<std::vector<std::uint8_t>> tomar();

  std::uint64_t enviados() const { return enviados_; }
  std::uint64_t recibidos() const { return recibidos_; }
  std::uint64_t descartados() const { return descartados_; }

 private:
  std::deque<std::vector<std::uint8_t>> entrantes_;
  std::deque<std::vector<std::uint8_t>> salientes_;
  std::uint64_t enviados_ = 0;
  std::uint64_t recibidos_ = 0;
  std::uint64_t descartados_ = 0;
};

}  // namespace nexo::detalle
