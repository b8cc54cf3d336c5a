#include <sys/socket.h>

#include "bufer_socket.hpp"

namespace nexo {

namespace {
// Linux guarda y devuelve el doble de lo pedido (la mitad es para sus
// propias cuentas): lo útil es la mitad de lo que dice.
std::size_t util(int fd, int opcion) {
  int valor = 0;
  socklen_t largo = sizeof valor;
  if (::getsockopt(fd, SOL_SOCKET, opcion, &valor, &largo) != 0 || valor < 0) return 0;
  return static_cast<std::size_t>(valor) / 2;
}
}  // namespace

BuferSocket pedir_bufer(std::intptr_t descriptor, bool recepcion, std::size_t bytes) {
  const int fd = static_cast<int>(descriptor);
  const int opcion = recepcion ? SO_RCVBUF : SO_SNDBUF;
  const int valor = static_cast<int>(bytes);
  BuferSocket b;
  b.pedido = bytes;
  ::setsockopt(fd, SOL_SOCKET, opcion, &valor, sizeof valor);
  b.obtenido = util(fd, opcion);
  // Con CAP_NET_ADMIN la variante FORCE no mira el límite; sin él falla y se
  // queda lo que hay.
  if (b.obtenido < bytes &&
      ::setsockopt(fd, SOL_SOCKET, recepcion ? SO_RCVBUFFORCE : SO_SNDBUFFORCE, &valor, sizeof valor) == 0) {
    b.obtenido = util(fd, opcion);
    b.forzado = true;
  }
  return b;
}

}  // namespace nexo
