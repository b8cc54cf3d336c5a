#include "lindero/udp.hpp"

namespace lindero {

SocketUdp& SocketUdp::operator=(SocketUdp&& otro) noexcept {
  if (this != &otro) {
    cerrar();
    fd_ = otro.fd_;
    otro.fd_ = INVALIDO;
  }
  return *this;
}

SocketUdp::~SocketUdp() { cerrar(); }

}  // namespace lindero
