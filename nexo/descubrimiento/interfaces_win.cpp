/*
 * Lists the interfaces through GetAdaptersAddresses, which yields one node per adapter with its
 * unicast addresses chained inside, so nothing has to be grouped. The nodes all live in one local
 * buffer, and names and addresses are copied out of it before returning.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstring>
#include <vector>

#include "descubrimiento/interfaces.hpp"

namespace nexo::descubrimiento {

tavro::Resultado<std::vector<InterfazLocal>> interfaces_locales() {
  const ULONG banderas = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG largo = 16 * 1024;
  std::vector<unsigned char> bufer;
  // Starting from the overflow code lets the loop make its first call. On overflow the API leaves
  // the size it needs in largo, and the next round grows the buffer to it; if the fourth still
  // overflows, the function returns an error.
  ULONG rv = ERROR_BUFFER_OVERFLOW;
  // La lista puede crecer entre dos llamadas: unas pocas vueltas bastan.
  for (int vuelta = 0; vuelta < 4 && rv == ERROR_BUFFER_OVERFLOW; ++vuelta) {
    bufer.resize(largo);
    rv = ::GetAdaptersAddresses(AF_UNSPEC, banderas, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(bufer.data()),
                                &largo);
  }
  if (rv != NO_ERROR)
    return tavro::Error::sistema("GetAdaptersAddresses (código " + std::to_string(rv) + ")", tavro::Categoria::otra,
                                 static_cast<std::int64_t>(rv))
        .contexto("no se pudieron leer las interfaces");
  std::vector<InterfazLocal> r;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(bufer.data()); a; a = a->Next) {
    if (a->OperStatus != IfOperStatusUp || (a->Flags & IP_ADAPTER_NO_MULTICAST)) continue;
    if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK || a->IfType == IF_TYPE_TUNNEL || a->IfType == IF_TYPE_PPP ||
        a->IfType == IF_TYPE_PROP_VIRTUAL)
      continue;
    InterfazLocal i;
    i.nombre = a->AdapterName ? a->AdapterName : "";
    // The IPv6 index comes first because it serves as the scope of link-local addresses. It is 0
    // when the adapter has no IPv6, and then the IPv4 index is used.
    i.indice = a->Ipv6IfIndex ? a->Ipv6IfIndex : a->IfIndex;
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      const auto* sa = u->Address.lpSockaddr;
      if (!sa) continue;
      if (sa->sa_family == AF_INET) {
        asio::ip::address_v4::bytes_type b{};
        std::memcpy(b.data(), &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, b.size());
        i.direcciones.push_back(asio::ip::address_v4(b));
      } else if (sa->sa_family == AF_INET6) {
        asio::ip::address_v6::bytes_type b{};
        std::memcpy(b.data(), &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, b.size());
        i.direcciones.push_back(asio::ip::address_v6(b));
      }
    }
    // An adapter with no IPv4 or IPv6 address is dropped, so each interface returned has at least
    // one.
    if (!i.direcciones.empty()) r.push_back(std::move(i));
  }
  return r;
}

}  // namespace nexo::descubrimiento
