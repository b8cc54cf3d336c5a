#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gso.hpp"

// Algunos mingw-w64 no lo declaran; es el de ws2ipdef.h de Windows.
#ifndef SIO_UDP_NETRESET
#define SIO_UDP_NETRESET _WSAIOW(IOC_VENDOR, 15)
#endif

namespace nexo {

namespace {

// El descriptor llega como int desde la parte común. Un SOCKET es un handle
// del núcleo, y Windows garantiza que sus valores caben en 32 bits y se
// recuperan extendiendo el signo (así pasan entre procesos de 32 y 64 bits).
SOCKET socket_de(int descriptor) { return static_cast<SOCKET>(static_cast<std::intptr_t>(descriptor)); }

}  // namespace

// Winsock tiene su propio envío segmentado (USO), pero solo desde Windows 10
// 2004 y sin forma de saber si el camino lo respeta; sin él, uno a uno.
ResultadoGso enviar_segmentado(int, const Direccion&, std::span<const std::uint8_t>, std::size_t) {
  return ResultadoGso::sin_gso;
}

// Sin GRO. Lo que sí hace falta en Windows: que un ICMP de «puerto
// inalcanzable» o de «tiempo agotado» por un envío anterior no se presente
// como un fallo (WSAECONNRESET, WSAENETRESET) del siguiente recvfrom. Si el
// sistema no lo admite, recibir_agrupado ignora esos errores igualmente.
void activar_gro(int descriptor) {
  const SOCKET s = socket_de(descriptor);
  for (const DWORD control : {static_cast<DWORD>(SIO_UDP_CONNRESET), static_cast<DWORD>(SIO_UDP_NETRESET)}) {
    BOOL avisar = FALSE;
    DWORD devuelto = 0;
    ::WSAIoctl(s, control, &avisar, sizeof avisar, nullptr, 0, &devuelto, nullptr, nullptr);
  }
}

// Un datagrama por llamada: Winsock no junta varios del mismo origen sin
// WSARecvMsg y URO, que no todo Windows tiene.
ResultadoGro recibir_agrupado(int descriptor, Direccion& origen, std::span<std::uint8_t> bufer) {
  sockaddr_storage de{};
  int largo_de = sizeof de;
  const int largo_bufer = static_cast<int>(std::min<std::size_t>(bufer.size(), INT32_MAX));
  ResultadoGro r;
  const int n = ::recvfrom(socket_de(descriptor), reinterpret_cast<char*>(bufer.data()), largo_bufer, 0,
                           reinterpret_cast<sockaddr*>(&de), &largo_de);
  if (n == SOCKET_ERROR) {
    const int error = ::WSAGetLastError();
    switch (error) {
      case WSAEWOULDBLOCK: r.estado = ResultadoGro::Estado::nada; break;
      // El aviso de un envío anterior que no llegó, o un datagrama mayor que
      // el búfer (Winsock lo corta y tira el resto): se descarta y se sigue.
      case WSAECONNRESET: case WSAENETRESET: case WSAEHOSTUNREACH: case WSAENETUNREACH: case WSAEMSGSIZE:
      case WSAEINTR:
        r.estado = ResultadoGro::Estado::ignorar;
        break;
      default: r.estado = ResultadoGro::Estado::fallo; r.error = error; break;
    }
    return r;
  }
  // Solo llegan IPv4 o IPv6, que caben en la dirección; otra cosa se tira.
  const auto largo = static_cast<std::size_t>(largo_de);
  if (largo > origen.capacity() || largo > sizeof de) {
    r.estado = ResultadoGro::Estado::ignorar;
    return r;
  }
  std::memcpy(origen.data(), &de, largo);
  origen.resize(largo);
  r.estado = ResultadoGro::Estado::recibido;
  r.largo = static_cast<std::size_t>(n);
  return r;
}

}  // namespace nexo
