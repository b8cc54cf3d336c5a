#pragma once
// Socket UDP propio de lindero: IPv4 o IPv6, en un puerto dado o el 0, con
// búferes grandes. El descriptor se cierra con el valor que lo tiene.

#include <cstdint>

#include "tavro/resultado.hpp"

namespace lindero {

enum class Familia : std::uint8_t { ipv4, ipv6 };

class SocketUdp {
 public:
  // Abre y asocia a todas las direcciones de la familia en `puerto` (0 = libre).
  static tavro::Resultado<SocketUdp> abrir(Familia familia, std::uint16_t puerto);

  SocketUdp(SocketUdp&& otro) noexcept : fd_(otro.fd_) { otro.fd_ = INVALIDO; }
  SocketUdp& operator=(SocketUdp&& otro) noexcept;
  SocketUdp(const SocketUdp&) = delete;
  SocketUdp& operator=(const SocketUdp&) = delete;
  ~SocketUdp();

  // El puerto que el sistema asoció.
  tavro::Resultado<std::uint16_t> puerto_local() const;
  std::intptr_t nativo() const { return fd_; }

 private:
  static constexpr std::intptr_t INVALIDO = -1;
  explicit SocketUdp(std::intptr_t fd) : fd_(fd) {}
  void cerrar() noexcept;
  std::intptr_t fd_ = INVALIDO;
};

// Tamaño pedido para los búferes de envío y recepción.
inline constexpr int BUFER_UDP = 7 * 1024 * 1024;

}  // namespace lindero
