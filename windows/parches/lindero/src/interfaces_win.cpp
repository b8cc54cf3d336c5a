// El listado de interfaces y la tabla IPv4 en Windows: GetAdaptersAddresses
// y GetIpForwardTable2. Un listado que no se pudo leer queda vacío: nada
// aquí falla.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <cstring>
#include <vector>

#include "lindero/interfaces.hpp"

namespace lindero::interfaces {

namespace {

// The first guess in bytes for the adapter list. When it falls short, GetAdaptersAddresses writes
// the size it needs into `largo`.
constexpr ULONG BUFER_INICIAL = 15232;
constexpr int MAX_LLAMADAS = 4;

// Starts from the operational state and adds what the interface type implies, so a downed tunnel
// still gives PUNTO_A_PUNTO | MULTIDIFUSION, just without ARRIBA. An unlisted type contributes
// nothing beyond ARRIBA.
std::uint32_t banderas_de(const IP_ADAPTER_ADDRESSES& a) {
  std::uint32_t b = a.OperStatus == IfOperStatusUp ? ARRIBA : 0;
  switch (a.IfType) {
    case IF_TYPE_ETHERNET_CSMACD: case IF_TYPE_ISO88025_TOKENRING: case IF_TYPE_IEEE80211: case IF_TYPE_IEEE1394:
      b |= DIFUSION | MULTIDIFUSION;
      break;
    case IF_TYPE_PPP: case IF_TYPE_TUNNEL: b |= PUNTO_A_PUNTO | MULTIDIFUSION; break;
    case IF_TYPE_SOFTWARE_LOOPBACK: b |= BUCLE | MULTIDIFUSION; break;
    case IF_TYPE_ATM: b |= DIFUSION | PUNTO_A_PUNTO | MULTIDIFUSION; break;
    default: break;
  }
  return b;
}

}  // namespace

std::vector<EntradaListado> listar_interfaces() {
  std::vector<unsigned char> bufer(BUFER_INICIAL);
  ULONG largo = BUFER_INICIAL;
  // Starts as an overflow so that the loop makes its first call. If that call asks for 20000
  // bytes, the next round resizes to 20000 and retries. The list can grow between calls, hence
  // several tries; after MAX_LLAMADAS overflows the result is an empty listing.
  ULONG r = ERROR_BUFFER_OVERFLOW;
  for (int i = 0; i < MAX_LLAMADAS && r == ERROR_BUFFER_OVERFLOW; ++i) {
    bufer.resize(largo);
    r = ::GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_GATEWAYS, nullptr,
                               reinterpret_cast<IP_ADAPTER_ADDRESSES*>(bufer.data()), &largo);
  }
  if (r != NO_ERROR) return {};
  std::vector<EntradaListado> listado;
  // The nodes and the addresses they point to live inside `bufer`, so everything kept has to be
  // copied into `e` before returning.
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(bufer.data()); a; a = a->Next) {
    EntradaListado e;
    // IfIndex is zero when the adapter has no IPv4; the IPv6 index then stands in.
    e.index = a->IfIndex != 0 ? a->IfIndex : a->Ipv6IfIndex;
    // El nombre entre llaves (AdapterName), no el amigable; de ANSI, con lo
    // que no sea ASCII cambiado por «?».
    if (a->AdapterName)
      for (const char* c = a->AdapterName; *c; ++c) e.nombre.push_back(static_cast<unsigned char>(*c) < 0x80 ? *c : '?');
    e.flags = banderas_de(*a);
    // The reported length is capped at the size of the PhysicalAddress array; a length of zero
    // leaves `mac` empty.
    e.mac.assign(a->PhysicalAddress, a->PhysicalAddress + std::min<ULONG>(a->PhysicalAddressLength, MAX_ADAPTER_ADDRESS_LENGTH));
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      const auto* sa = u->Address.lpSockaddr;
      if (!sa) continue;
      // A prefix longer than the family allows drops the address: /32 enters, 33 does not.
      if (sa->sa_family == AF_INET && u->OnLinkPrefixLength <= 32) {
        asio::ip::address_v4::bytes_type b{};
        std::memcpy(b.data(), &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
        e.v4.push_back({asio::ip::address_v4(b), u->OnLinkPrefixLength});
      } else if (sa->sa_family == AF_INET6 && u->OnLinkPrefixLength <= 128) {
        const auto* s6 = reinterpret_cast<const sockaddr_in6*>(sa);
        asio::ip::address_v6::bytes_type b{};
        std::memcpy(b.data(), &s6->sin6_addr, 16);
        RedIpv6 red;
        red.addr = asio::ip::address_v6(b);
        red.prefix = u->OnLinkPrefixLength;
        red.flags.deprecated = u->DadState == IpDadStateDeprecated;
        red.flags.temporary = u->SuffixOrigin == IpSuffixOriginRandom;
        red.flags.tentative = u->DadState == IpDadStateTentative;
        red.flags.duplicate = u->DadState == IpDadStateDuplicate;
        red.scope_id = s6->sin6_scope_id;
        e.v6.push_back(red);
      }
    }
    listado.push_back(std::move(e));
  }
  return listado;
}

std::vector<FilaRuta> tabla_ipv4() {
  MIB_IPFORWARD_TABLE2* t = nullptr;
  // On failure there is no table to free; past this point FreeMibTable must run once the rows are
  // copied.
  if (::GetIpForwardTable2(AF_INET, &t) != NO_ERROR || t == nullptr) return {};
  std::vector<FilaRuta> tabla;
  for (ULONG i = 0; i < t->NumEntries; ++i) {
    const auto& f = t->Table[i];
    tabla.push_back({f.DestinationPrefix.PrefixLength, f.Metric, f.InterfaceIndex});
  }
  ::FreeMibTable(t);
  return tabla;
}

// Empty because nothing is kept between reads on Windows: each `leer` asks the system again.
struct LectorSistema::Impl {};

LectorSistema::LectorSistema() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, as the deleter of unique_ptr requires.
LectorSistema::~LectorSistema() = default;

// The state is built from the first listing; the second serves only to name the default route's
// interface, and is requested only if the table yields an index.
State LectorSistema::leer() {
  const auto listado = listar_interfaces();
  const auto t = tabla_ipv4();
  std::optional<std::string> por_defecto;
  // El listado otra vez: el adaptador pudo irse entre las dos lecturas.
  if (const auto i = indice_por_defecto(t)) por_defecto = nombre_de_indice(listar_interfaces(), *i);
  return estado_de(listado, std::move(por_defecto));
}

}  // namespace lindero::interfaces
