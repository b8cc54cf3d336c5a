#include "tunel/interfaz/rtnetlink_linux.hpp"

#include <libmnl/libmnl.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

namespace tavro::interfaz {

struct Rtnetlink::Socket {
  mnl_socket* nl = nullptr;
  unsigned puerto = 0;
  unsigned secuencia = 0;
  std::vector<char> bufer = std::vector<char>(MNL_SOCKET_BUFFER_SIZE);

  // Envía la petición ya compuesta en `bufer` y lee su confirmación.
  Hecho pedir(nlmsghdr* nlh) {
    nlh->nlmsg_flags |= NLM_F_REQUEST | NLM_F_ACK;
    nlh->nlmsg_seq = ++secuencia;
    if (mnl_socket_sendto(nl, nlh, nlh->nlmsg_len) < 0) return Error::de_errno(errno);
    for (;;) {
      const ssize_t n = mnl_socket_recvfrom(nl, bufer.data(), bufer.size());
      if (n < 0) return Error::de_errno(errno);
      // mnl_cb_run convierte el NLMSG_ERROR con código en -1 y errno.
      const int r = mnl_cb_run(bufer.data(), static_cast<std::size_t>(n), secuencia, puerto, nullptr, nullptr);
      if (r < 0) return Error::de_errno(errno);
      if (r == MNL_CB_STOP) return {};
    }
  }
};

Resultado<Rtnetlink> Rtnetlink::abrir() {
  mnl_socket* nl = mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC);
  if (nl == nullptr) return Error::de_errno(errno).contexto("rtnetlink");
  if (mnl_socket_bind(nl, 0, MNL_SOCKET_AUTOPID) < 0) {
    const int e = errno;
    mnl_socket_close(nl);
    return Error::de_errno(e).contexto("rtnetlink");
  }
  auto* s = new Socket;
  s->nl = nl;
  s->puerto = mnl_socket_get_portid(nl);
  return Rtnetlink(s);
}

Rtnetlink::Rtnetlink(Rtnetlink&& otro) noexcept : s_(otro.s_) { otro.s_ = nullptr; }

Rtnetlink::~Rtnetlink() {
  if (s_ == nullptr) return;
  mnl_socket_close(s_->nl);
  delete s_;
}

Hecho Rtnetlink::poner_mtu_y_levantar(std::uint32_t indice, std::uint32_t mtu) {
  nlmsghdr* nlh = mnl_nlmsg_put_header(s_->bufer.data());
  nlh->nlmsg_type = RTM_NEWLINK;
  auto* ifm = static_cast<ifinfomsg*>(mnl_nlmsg_put_extra_header(nlh, sizeof(ifinfomsg)));
  ifm->ifi_family = AF_UNSPEC;
  ifm->ifi_index = static_cast<int>(indice);
  ifm->ifi_flags = IFF_UP;
  ifm->ifi_change = IFF_UP;
  mnl_attr_put_u32(nlh, IFLA_MTU, mtu);
  return s_->pedir(nlh);
}

Hecho Rtnetlink::anadir_direccion(std::uint32_t indice, const DireccionConPrefijo& direccion) {
  const bool v6 = direccion.direccion.es_v6();
  nlmsghdr* nlh = mnl_nlmsg_put_header(s_->bufer.data());
  nlh->nlmsg_type = RTM_NEWADDR;
  // NLM_F_REPLACE: una dirección que ya estaba (de un arranque anterior sobre
  // la misma interfaz persistente) no es un error.
  nlh->nlmsg_flags = NLM_F_CREATE | NLM_F_REPLACE;
  auto* ifa = static_cast<ifaddrmsg*>(mnl_nlmsg_put_extra_header(nlh, sizeof(ifaddrmsg)));
  ifa->ifa_family = v6 ? AF_INET6 : AF_INET;
  ifa->ifa_prefixlen = direccion.prefijo;
  ifa->ifa_scope = RT_SCOPE_UNIVERSE;
  ifa->ifa_index = indice;
  // Sin detección de duplicados: en un enlace de capa 3 no hay vecinos que
  // pudieran tenerla, y así la dirección sirve en cuanto se pone.
  ifa->ifa_flags = v6 ? IFA_F_NODAD : 0;
  const std::size_t largo = v6 ? 16 : 4;
  mnl_attr_put(nlh, IFA_LOCAL, largo, direccion.direccion.bytes.data());
  mnl_attr_put(nlh, IFA_ADDRESS, largo, direccion.direccion.bytes.data());
  return s_->pedir(nlh);
}

}  // namespace tavro::interfaz
