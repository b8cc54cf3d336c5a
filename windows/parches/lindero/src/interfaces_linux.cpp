// El listado de interfaces y la tabla IPv4 en Linux: volcados de rtnetlink
// (RTM_GETLINK, RTM_GETADDR, RTM_GETROUTE) con libmnl. Un volcado que falla
// da un listado vacío, como uno que Windows no pudo dar: nada aquí falla.

#include <libmnl/libmnl.h>
#include <net/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

#include "lindero/interfaces.hpp"

namespace lindero::interfaces {

namespace {

// The caller owns the socket and must close it; null means failure. It joins no groups (0), so it
// gets replies and no change notifications. The kernel picks the port id, so several sockets can
// coexist in the process.
mnl_socket* abrir_rtnetlink() {
  mnl_socket* nl = mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC);
  if (nl == nullptr) return nullptr;
  if (mnl_socket_bind(nl, 0, MNL_SOCKET_AUTOPID) < 0) {
    mnl_socket_close(nl);
    return nullptr;
  }
  return nl;
}

// Un volcado entero: llama a `fila` por cada mensaje; false si algo falló.
bool volcar(mnl_socket* nl, std::uint16_t tipo, std::uint8_t familia, std::size_t cabecera,
            const std::function<void(const nlmsghdr*)>& fila) {
  // Accepting null here lets callers pass on a failed open and get an empty listing.
  if (nl == nullptr) return false;
  std::vector<char> bufer(32768);
  // The same buffer serves for the request and the replies, so nlh must not be used after the
  // first receive.
  nlmsghdr* nlh = mnl_nlmsg_put_header(bufer.data());
  nlh->nlmsg_type = tipo;
  nlh->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  static unsigned contador = 0;
  // The counter separates dumps made within the same second: at time 1000, the first two calls use
  // 1001 and 1002. mnl_cb_run rejects replies with another sequence number.
  const unsigned secuencia = static_cast<unsigned>(std::time(nullptr)) + ++contador;
  nlh->nlmsg_seq = secuencia;
  auto* extra = static_cast<std::uint8_t*>(mnl_nlmsg_put_extra_header(nlh, cabecera));
  extra[0] = familia;  // rtgenmsg, ifinfomsg, ifaddrmsg y rtmsg empiezan por la familia
  if (mnl_socket_sendto(nl, nlh, nlh->nlmsg_len) < 0) return false;
  const unsigned puerto = mnl_socket_get_portid(nl);
  // libmnl takes a plain function pointer, so the lambda captures nothing and `fila` travels
  // through the void pointer. The const removed for the call is restored here.
  auto llamada = [](const nlmsghdr* m, void* datos) -> int {
    (*static_cast<const std::function<void(const nlmsghdr*)>*>(datos))(m);
    return MNL_CB_OK;
  };
  // A dump usually spans several datagrams. MNL_CB_OK asks for the next one, the closing
  // NLMSG_DONE gives MNL_CB_STOP, and a kernel error gives a negative value. Rows already
  // delivered are not undone, so the caller must discard them on false.
  for (;;) {
    const ssize_t n = mnl_socket_recvfrom(nl, bufer.data(), bufer.size());
    if (n < 0) return false;
    const int r = mnl_cb_run(bufer.data(), static_cast<std::size_t>(n), secuencia, puerto, llamada,
                             const_cast<std::function<void(const nlmsghdr*)>*>(&fila));
    if (r < 0) return false;
    if (r == MNL_CB_STOP) return true;
  }
}

// Index of a message's attributes by type; an absent one stays null. The pointers lead into the
// receive buffer, so they are valid only inside the row callback, and whatever must last has to be
// copied.
template <int MAX>
struct Atributos {
  const nlattr* tb[MAX + 1] = {};
  static int uno(const nlattr* a, void* datos) {
    auto* self = static_cast<Atributos*>(datos);
    const int t = mnl_attr_get_type(a);
    // A newer kernel may send types above MAX; they are skipped instead of being written past the
    // array.
    if (t >= 0 && t <= MAX) self->tb[t] = a;
    return MNL_CB_OK;
  }
  void leer(const nlmsghdr* m, std::size_t cabecera) { mnl_attr_parse(m, static_cast<unsigned>(cabecera), uno, this); }
};

// An interface that is up but has no cable lacks IFF_RUNNING and so does not get ARRIBA;
// direcciones_locales and estado_de then ignore its addresses.
std::uint32_t banderas_de(unsigned f) {
  std::uint32_t b = 0;
  // En marcha de verdad: levantada y con portadora.
  if ((f & IFF_UP) && (f & IFF_RUNNING)) b |= ARRIBA;
  if (f & IFF_BROADCAST) b |= DIFUSION;
  if (f & IFF_LOOPBACK) b |= BUCLE;
  if (f & IFF_POINTOPOINT) b |= PUNTO_A_PUNTO;
  if (f & IFF_MULTICAST) b |= MULTIDIFUSION;
  return b;
}

}  // namespace

namespace {

// Links are dumped first because each address carries only an interface index, which por_indice
// turns into a position in the listing.
std::vector<EntradaListado> listar(mnl_socket* nl) {
  std::vector<EntradaListado> listado;
  std::map<std::uint32_t, std::size_t> por_indice;
  const bool enlaces = volcar(nl, RTM_GETLINK, AF_UNSPEC, sizeof(ifinfomsg), [&](const nlmsghdr* m) {
    if (m->nlmsg_type != RTM_NEWLINK) return;
    const auto* ifi = static_cast<const ifinfomsg*>(mnl_nlmsg_get_payload(m));
    Atributos<IFLA_MAX> a;
    a.leer(m, sizeof(*ifi));
    EntradaListado e;
    e.index = static_cast<std::uint32_t>(ifi->ifi_index);
    if (a.tb[IFLA_IFNAME]) e.nombre = mnl_attr_get_str(a.tb[IFLA_IFNAME]);
    e.flags = banderas_de(ifi->ifi_flags);
    if (a.tb[IFLA_ADDRESS]) {
      const auto* p = static_cast<const std::uint8_t*>(mnl_attr_get_payload(a.tb[IFLA_ADDRESS]));
      e.mac.assign(p, p + mnl_attr_get_payload_len(a.tb[IFLA_ADDRESS]));
    }
    // Stores a position and not a pointer, since push_back can move the entries. It must come
    // before push_back, while size() is still the index of the new entry.
    por_indice[e.index] = listado.size();
    listado.push_back(std::move(e));
  });
  if (!enlaces) return {};
  const bool direcciones = volcar(nl, RTM_GETADDR, AF_UNSPEC, sizeof(ifaddrmsg), [&](const nlmsghdr* m) {
    if (m->nlmsg_type != RTM_NEWADDR) return;
    const auto* ifa = static_cast<const ifaddrmsg*>(mnl_nlmsg_get_payload(m));
    const auto it = por_indice.find(ifa->ifa_index);
    // The interface appeared between the two dumps and has no entry to hang the address on.
    if (it == por_indice.end()) return;
    auto& e = listado[it->second];
    Atributos<IFA_MAX> a;
    a.leer(m, sizeof(*ifa));
    // En punto a punto IFA_ADDRESS es el otro extremo; la propia es IFA_LOCAL.
    const nlattr* dir = a.tb[IFA_LOCAL] ? a.tb[IFA_LOCAL] : a.tb[IFA_ADDRESS];
    if (!dir) return;
    std::uint32_t banderas = ifa->ifa_flags;
    // The header has only eight bits for flags; the attribute carries all 32 and wins when
    // present.
    if (a.tb[IFA_FLAGS]) banderas = mnl_attr_get_u32(a.tb[IFA_FLAGS]);
    const auto* p = static_cast<const std::uint8_t*>(mnl_attr_get_payload(dir));
    // The length is checked before copying; a row with an odd size or prefix is dropped without
    // failing the dump.
    if (ifa->ifa_family == AF_INET && mnl_attr_get_payload_len(dir) == 4 && ifa->ifa_prefixlen <= 32) {
      asio::ip::address_v4::bytes_type b{};
      std::memcpy(b.data(), p, 4);
      e.v4.push_back({asio::ip::address_v4(b), ifa->ifa_prefixlen});
    } else if (ifa->ifa_family == AF_INET6 && mnl_attr_get_payload_len(dir) == 16 && ifa->ifa_prefixlen <= 128) {
      asio::ip::address_v6::bytes_type b{};
      std::memcpy(b.data(), p, 16);
      RedIpv6 r;
      r.addr = asio::ip::address_v6(b);
      r.prefix = ifa->ifa_prefixlen;
      r.flags.deprecated = banderas & IFA_F_DEPRECATED;
      r.flags.temporary = banderas & IFA_F_TEMPORARY;
      r.flags.tentative = banderas & IFA_F_TENTATIVE;
      r.flags.duplicate = banderas & IFA_F_DADFAILED;
      r.flags.optimistic = banderas & IFA_F_OPTIMISTIC;
      // A link-scoped address such as fe80::1 may repeat on several interfaces, and the index
      // tells them apart; the rest carry 0.
      r.scope_id = ifa->ifa_scope == RT_SCOPE_LINK ? ifa->ifa_index : 0;
      e.v6.push_back(r);
    }
  });
  // Without addresses the links are dropped too: an empty listing rather than interfaces that seem
  // to have lost their addresses.
  if (!direcciones) return {};
  return listado;
}

std::vector<FilaRuta> tabla(mnl_socket* nl) {
  std::vector<FilaRuta> tabla;
  const bool ok = volcar(nl, RTM_GETROUTE, AF_INET, sizeof(rtmsg), [&](const nlmsghdr* m) {
    if (m->nlmsg_type != RTM_NEWROUTE) return;
    const auto* rtm = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(m));
    Atributos<RTA_MAX> a;
    a.leer(m, sizeof(*rtm));
    // The header field is one byte, so a table number such as 1000 only fits in the attribute.
    const std::uint32_t tabla_de = a.tb[RTA_TABLE] ? mnl_attr_get_u32(a.tb[RTA_TABLE]) : rtm->rtm_table;
    // Solo la tabla principal y rutas de verdad (no locales ni de difusión).
    if (tabla_de != RT_TABLE_MAIN || rtm->rtm_type != RTN_UNICAST || !a.tb[RTA_OIF]) return;
    FilaRuta f;
    f.prefijo = rtm->rtm_dst_len;
    // A route without a priority counts as metric 0, the most preferred for indice_por_defecto.
    f.metrica = a.tb[RTA_PRIORITY] ? mnl_attr_get_u32(a.tb[RTA_PRIORITY]) : 0;
    f.indice = mnl_attr_get_u32(a.tb[RTA_OIF]);
    tabla.push_back(f);
  });
  if (!ok) return {};
  return tabla;
}

}  // namespace

namespace {
struct Propio {
  mnl_socket* nl;
  ~Propio() {
    if (nl) mnl_socket_close(nl);
  }
};

}  // namespace

// The temporary Propio lives until the end of the full expression, so the socket closes after the
// dumps have finished. The same holds in tabla_ipv4.
std::vector<EntradaListado> listar_interfaces() { return listar(Propio{abrir_rtnetlink()}.nl); }
std::vector<FilaRuta> tabla_ipv4() { return tabla(Propio{abrir_rtnetlink()}.nl); }

// Keeps one socket open between reads, where the free functions open one per call.
struct LectorSistema::Impl {
  mnl_socket* nl = abrir_rtnetlink();
  ~Impl() {
    if (nl) mnl_socket_close(nl);
  }
};

LectorSistema::LectorSistema() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs that to destroy it.
LectorSistema::~LectorSistema() = default;

State LectorSistema::leer() {
  // Un socket que falló al abrir se vuelve a intentar en cada lectura.
  if (!impl_->nl) impl_->nl = abrir_rtnetlink();
  // If this listing fails the state comes out with no interfaces or addresses, just as on a
  // machine that has none; leer gives no error.
  const auto listado = listar(impl_->nl);
  const auto t = tabla(impl_->nl);
  std::optional<std::string> por_defecto;
  // El listado otra vez: la interfaz pudo irse entre las dos lecturas.
  if (const auto i = indice_por_defecto(t)) por_defecto = nombre_de_indice(listar(impl_->nl), *i);
  // The default name comes from the later listing, so it may name an interface that is not in this
  // state's map.
  return estado_de(listado, std::move(por_defecto));
}

}  // namespace lindero::interfaces
