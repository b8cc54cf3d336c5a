#include <winsock2.h>

#include "bufer_socket.hpp"

namespace nexo {

// Winsock no tiene un límite que forzar: da lo que se pide o lo que puede.
BuferSocket pedir_bufer(std::intptr_t descriptor, bool recepcion, std::size_t bytes) {
  const auto s = static_cast<SOCKET>(descriptor);
  const int opcion = recepcion ? SO_RCVBUF : SO_SNDBUF;
  const int valor = static_cast<int>(bytes);
  BuferSocket b;
  b.pedido = bytes;
  ::setsockopt(s, SOL_SOCKET, opcion, reinterpret_cast<const char*>(&valor), sizeof valor);
  int leido = 0;
  int largo = sizeof leido;
  if (::getsockopt(s, SOL_SOCKET, opcion, reinterpret_cast<char*>(&leido), &largo) == 0 && leido > 0)
    b.obtenido = static_cast<std::size_t>(leido);
  return b;
}

}  // namespace nexo
