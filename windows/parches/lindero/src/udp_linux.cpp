/*
 * Opens a UDP socket on the wildcard address, reports its port and closes it, through POSIX calls.
 * Opening creates the descriptor, hands it to the object, sets its options and only then binds;
 * the port is asked for after that.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "lindero/udp.hpp"

namespace lindero {

tavro::Resultado<SocketUdp> SocketUdp::abrir(Familia familia, std::uint16_t puerto) {
  const int dominio = familia == Familia::ipv4 ? AF_INET : AF_INET6;
  const int fd = ::socket(dominio, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return tavro::Error::de_errno(errno).contexto("no se pudo crear el socket UDP");
  SocketUdp s(fd);
  // Los búferes grandes evitan pérdidas en ráfagas; el sistema puede recortarlos.
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &BUFER_UDP, sizeof BUFER_UDP);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &BUFER_UDP, sizeof BUFER_UDP);
  int r;
  if (familia == Familia::ipv4) {
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(puerto);
    d.sin_addr.s_addr = htonl(INADDR_ANY);
    r = ::bind(fd, reinterpret_cast<sockaddr*>(&d), sizeof d);
  } else {
    // Has to come before bind: limited to IPv6, the socket leaves the same port number free for a
    // separate IPv4 one.
    const int solo6 = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &solo6, sizeof solo6);
    sockaddr_in6 d{};
    d.sin6_family = AF_INET6;
    d.sin6_port = htons(puerto);
    d.sin6_addr = in6addr_any;
    r = ::bind(fd, reinterpret_cast<sockaddr*>(&d), sizeof d);
  }
  if (r != 0) return tavro::Error::de_errno(errno).contexto("no se pudo asociar el socket UDP");
  return s;
}

// When puerto is 0 the system picks the port at bind, and getsockname is how that number is
// learned.
tavro::Resultado<std::uint16_t> SocketUdp::puerto_local() const {
  sockaddr_storage d{};
  socklen_t largo = sizeof d;
  if (::getsockname(static_cast<int>(fd_), reinterpret_cast<sockaddr*>(&d), &largo) != 0)
    return tavro::Error::de_errno(errno).contexto("getsockname");
  if (d.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&d)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&d)->sin6_port);
}

// The invalid mark makes a second call do nothing; otherwise close could hit a descriptor number
// already reused.
void SocketUdp::cerrar() noexcept {
  if (fd_ != INVALIDO) ::close(static_cast<int>(fd_));
  fd_ = INVALIDO;
}

}  // namespace lindero
