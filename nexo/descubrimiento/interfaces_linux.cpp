/*
 * Lists the interfaces through getifaddrs, which yields one entry per address, not per interface.
 * Entries are filtered by flags and family, then grouped by name.
 */
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "descubrimiento/interfaces.hpp"

namespace nexo::descubrimiento {

tavro::Resultado<std::vector<InterfazLocal>> interfaces_locales() {
  ifaddrs* lista = nullptr;
  if (::getifaddrs(&lista) != 0) return tavro::Error::de_errno(errno).contexto("no se pudieron leer las interfaces");
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> dueno(lista, ::freeifaddrs);
  std::vector<InterfazLocal> r;
  for (auto* i = lista; i; i = i->ifa_next) {
    // An interface can be listed with no address at all, and then ifa_addr is null.
    if (!i->ifa_addr || !i->ifa_name) continue;
    const auto f = i->ifa_flags;
    // IFF_UP says the interface is enabled and IFF_RUNNING that it is operational: an enabled port
    // with its cable unplugged is left out.
    if (!(f & IFF_UP) || !(f & IFF_RUNNING) || !(f & IFF_MULTICAST) || (f & IFF_LOOPBACK) || (f & IFF_POINTOPOINT))
      continue;
    asio::ip::address ip;
    if (i->ifa_addr->sa_family == AF_INET) {
      asio::ip::address_v4::bytes_type b{};
      std::memcpy(b.data(), &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, b.size());
      ip = asio::ip::address_v4(b);
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      asio::ip::address_v6::bytes_type b{};
      std::memcpy(b.data(), &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr, b.size());
      ip = asio::ip::address_v6(b);
    } else {
      continue;
    }
    auto it = std::find_if(r.begin(), r.end(), [&](const InterfazLocal& x) { return x.nombre == i->ifa_name; });
    if (it == r.end()) {
      const unsigned indice = ::if_nametoindex(i->ifa_name);
      // 0 means the name no longer resolves, for instance because the interface went away after
      // the list was read.
      if (indice == 0) continue;
      r.push_back(InterfazLocal{i->ifa_name, indice, {}});
      // push_back may have moved the elements, so the iterator is taken again.
      it = r.end() - 1;
    }
    it->direcciones.push_back(ip);
  }
  return r;
}

}  // namespace nexo::descubrimiento
