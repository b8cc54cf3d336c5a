/*
 * Opens, queries and closes a wildcard-bound UDP socket through Winsock. Opening starts Winsock
 * first, then creates the handle, sets its options and binds. Failed calls become errors that
 * carry the Winsock code plus a context text.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "lindero/udp.hpp"

namespace lindero {

namespace {
// Call it straight after the failing call, since another Winsock call may replace the thread's
// last error. WSAEACCES, 10013, gives "error de Winsock 10013" as permission denied; other codes
// fall under otra.
tavro::Error error_wsa(const char* contexto) {
  const int codigo = ::WSAGetLastError();
  const auto categoria = codigo == WSAEACCES ? tavro::Categoria::permiso_denegado : tavro::Categoria::otra;
  return tavro::Error::sistema("error de Winsock " + std::to_string(codigo), categoria, codigo).contexto(contexto);
}

// Winsock necesita WSAStartup una vez por proceso.
bool iniciar_winsock() {
  // The initialiser runs once, with concurrent first callers waiting for it. Its result is kept,
  // so a failed start is not retried.
  static const bool listo = [] {
    WSADATA datos;
    return ::WSAStartup(MAKEWORD(2, 2), &datos) == 0;
  }();
  return listo;
}
}  // namespace

tavro::Resultado<SocketUdp> SocketUdp::abrir(Familia familia, std::uint16_t puerto) {
  if (!iniciar_winsock()) return error_wsa("no se pudo iniciar Winsock");
  const int dominio = familia == Familia::ipv4 ? AF_INET : AF_INET6;
  // Overlapped mode permits asynchronous I/O on the handle, and the second flag keeps child
  // processes from inheriting it.
  const SOCKET fd = ::WSASocketW(dominio, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (fd == INVALID_SOCKET) return error_wsa("no se pudo crear el socket UDP");
  SocketUdp s(static_cast<std::intptr_t>(fd));
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&BUFER_UDP), sizeof BUFER_UDP);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&BUFER_UDP), sizeof BUFER_UDP);
  int r;
  if (familia == Familia::ipv4) {
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = ::htons(puerto);
    d.sin_addr.s_addr = ::htonl(INADDR_ANY);
    r = ::bind(fd, reinterpret_cast<sockaddr*>(&d), sizeof d);
  } else {
    const DWORD solo6 = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&solo6), sizeof solo6);
    sockaddr_in6 d{};
    d.sin6_family = AF_INET6;
    d.sin6_port = ::htons(puerto);
    d.sin6_addr = in6addr_any;
    r = ::bind(fd, reinterpret_cast<sockaddr*>(&d), sizeof d);
  }
  if (r != 0) return error_wsa("no se pudo asociar el socket UDP");
  return s;
}

// The port comes in network byte order: bytes 0x11 0x51 are returned as 4433.
tavro::Resultado<std::uint16_t> SocketUdp::puerto_local() const {
  sockaddr_storage d{};
  int largo = sizeof d;
  if (::getsockname(static_cast<SOCKET>(fd_), reinterpret_cast<sockaddr*>(&d), &largo) != 0)
    return error_wsa("getsockname");
  if (d.ss_family == AF_INET) return ::ntohs(reinterpret_cast<sockaddr_in*>(&d)->sin_port);
  return ::ntohs(reinterpret_cast<sockaddr_in6*>(&d)->sin6_port);
}

// Resetting fd_ makes repeated calls harmless.
void SocketUdp::cerrar() noexcept {
  if (fd_ != INVALIDO) ::closesocket(static_cast<SOCKET>(fd_));
  fd_ = INVALIDO;
}

}  // namespace lindero
