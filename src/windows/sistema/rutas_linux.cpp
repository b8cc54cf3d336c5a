// La tabla IPv4 del equipo en Linux: un volcado de rtnetlink (RTM_GETROUTE)
// de todas las tablas, con el nombre de la interfaz de salida como alias.

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "windows/sistema/rutas.hpp"

namespace tavro::sistema {

namespace {

// Accumulates rows across the callbacks of all the datagrams in one dump.
struct Volcado {
  std::vector<FilaDeRuta> filas;
};

// Indexes attributes by type. Types above RTA_MAX are skipped because the table has no slot for
// them, and parsing continues.
int atributo(const nlattr* a, void* datos) {
  auto** tb = static_cast<const nlattr**>(datos);
  if (mnl_attr_type_valid(a, RTA_MAX) > 0) tb[mnl_attr_get_type(a)] = a;
  return MNL_CB_OK;
}

// Adds one row per route message. The attribute pointers refer to the receive buffer, so the
// values are copied out before returning.
int fila(const nlmsghdr* nlh, void* datos) {
  auto* v = static_cast<Volcado*>(datos);
  const auto* rtm = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(nlh));
  FilaDeRuta f;
  f.ipv4 = rtm->rtm_family == AF_INET;
  f.prefijo = rtm->rtm_dst_len;
  const nlattr* tb[RTA_MAX + 1] = {};
  mnl_attr_parse(nlh, sizeof(*rtm), atributo, tb);
  if (tb[RTA_DST] && mnl_attr_get_payload_len(tb[RTA_DST]) == 4) f.destino = ntohl(mnl_attr_get_u32(tb[RTA_DST]));
  if (tb[RTA_OIF]) {
    char nombre[IF_NAMESIZE] = {};
    // If the index has no name, interfaz stays empty and rutas_que_chocan skips the row.
    if (if_indextoname(mnl_attr_get_u32(tb[RTA_OIF]), nombre) != nullptr) f.interfaz = std::string(nombre);
  }
  v->filas.push_back(std::move(f));
  return MNL_CB_OK;
}

}  // namespace

Resultado<std::vector<FilaDeRuta>> leer_tabla_ipv4() {
  mnl_socket* nl = mnl_socket_open(NETLINK_ROUTE);
  if (nl == nullptr) return Error::de_errno(errno);
  // Closes the socket on every return path below, including errors.
  struct Cerrar {
    mnl_socket* s;
    ~Cerrar() { mnl_socket_close(s); }
  } cerrar{nl};
  if (mnl_socket_bind(nl, 0, MNL_SOCKET_AUTOPID) < 0) return Error::de_errno(errno);

  std::vector<char> bufer(MNL_SOCKET_BUFFER_SIZE);
  nlmsghdr* nlh = mnl_nlmsg_put_header(bufer.data());
  nlh->nlmsg_type = RTM_GETROUTE;
  nlh->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  const auto secuencia = static_cast<unsigned>(std::time(nullptr));
  nlh->nlmsg_seq = secuencia;
  auto* rtm = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(nlh, sizeof(rtmsg)));
  rtm->rtm_family = AF_INET;
  if (mnl_socket_sendto(nl, nlh, nlh->nlmsg_len) < 0) return Error::de_errno(errno);

  Volcado v;
  const unsigned puerto = mnl_socket_get_portid(nl);
  for (;;) {
    const ssize_t n = mnl_socket_recvfrom(nl, bufer.data(), bufer.size());
    if (n < 0) return Error::de_errno(errno);
    // A dump may span several datagrams. The callback runs for each route, and the end-of-dump
    // message gives MNL_CB_STOP, which ends the loop. Messages with another sequence or port
    // number are rejected as errors.
    const int r = mnl_cb_run(bufer.data(), static_cast<std::size_t>(n), secuencia, puerto, fila, &v);
    if (r < 0) return Error::de_errno(errno);
    if (r == MNL_CB_STOP) break;
  }
  return std::move(v.filas);
}

}  // namespace tavro::sistema
