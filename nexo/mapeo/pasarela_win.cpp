// En Windows, la mejor ruta hacia 0.0.0.0 según IP Helper: su siguiente salto.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <string>

#include "mapeo/pasarela.hpp"

namespace nexo::mapeo {

tavro::Resultado<asio::ip::address_v4> pasarela_por_omision() {
  MIB_IPFORWARDROW fila{};
  const DWORD rv = ::GetBestRoute(0, 0, &fila);
  if (rv != NO_ERROR)
    return tavro::Error::sistema("GetBestRoute (código " + std::to_string(rv) + ")", tavro::Categoria::otra,
                                 static_cast<std::int64_t>(rv))
        .contexto("no hay ruta IPv4 por omisión");
  const auto x = static_cast<std::uint32_t>(fila.dwForwardNextHop);  // en orden de red
  if (x == 0) return tavro::Error::mensaje("no hay ruta IPv4 por omisión");
  return asio::ip::address_v4(asio::ip::address_v4::bytes_type{
      static_cast<unsigned char>(x), static_cast<unsigned char>(x >> 8), static_cast<unsigned char>(x >> 16),
      static_cast<unsigned char>(x >> 24)});
}

}  // namespace nexo::mapeo
