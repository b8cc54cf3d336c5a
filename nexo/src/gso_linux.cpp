/*
 * Sends and receives batches of UDP datagrams on Linux, passing the segment size as ancillary data
 * beside a single buffer. Sending turns errno into a result that tells a full socket from one that
 * can't segment. Receiving reports the total length and the segment size, which the caller needs
 * to split the buffer again. Coalesced reads depend on `activar_gro` having been called on that
 * descriptor.
 */
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "gso.hpp"

namespace nexo {

ResultadoGso enviar_segmentado(int descriptor, const Direccion& destino, std::span<const std::uint8_t> datos,
                               std::size_t segmento) {
  iovec v{const_cast<std::uint8_t*>(datos.data()), datos.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint16_t))] = {};
  msghdr m{};
  m.msg_name = const_cast<sockaddr*>(destino.data());
  m.msg_namelen = static_cast<socklen_t>(destino.size());
  m.msg_iov = &v;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&m);
  c->cmsg_level = SOL_UDP;
  c->cmsg_type = UDP_SEGMENT;
  c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
  // The kernel expects a 16-bit size here. With 3000 bytes and a segment of 1200 it sends
  // datagrams of 1200, 1200 and 600.
  const auto tam = static_cast<std::uint16_t>(segmento);
  std::memcpy(CMSG_DATA(c), &tam, sizeof tam);
  for (;;) {
    if (::sendmsg(descriptor, &m, 0) >= 0) return ResultadoGso::enviado;
    switch (errno) {
      // A signal interrupted the call before anything was sent, so the same message can be retried
      // as it is.
      case EINTR: continue;
      case EAGAIN: case ENOBUFS: return ResultadoGso::lleno;
      case EIO: case EINVAL: case EOPNOTSUPP: case ENOPROTOOPT: return ResultadoGso::sin_gso;
      default: return ResultadoGso::fallo;
    }
  }
}

void activar_gro(int descriptor) {
  const int si = 1;
  ::setsockopt(descriptor, SOL_UDP, UDP_GRO, &si, sizeof si);  // sin GRO se recibe uno a uno
}

ResultadoGro recibir_agrupado(int descriptor, Direccion& origen, std::span<std::uint8_t> bufer) {
  iovec v{bufer.data(), bufer.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
  sockaddr_storage de{};
  m.msg_name = &de;
  m.msg_namelen = sizeof de;
  m.msg_iov = &v;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  ResultadoGro r;
  const ssize_t n = ::recvmsg(descriptor, &m, 0);
  if (n < 0) {
    switch (errno) {
      case EAGAIN: r.estado = ResultadoGro::Estado::nada; break;
      // ICMP errors from earlier sends surface on this read; they concern one destination, not the
      // socket, so they aren't reported as a failure.
      case EINTR: case ECONNREFUSED: case EHOSTUNREACH: case ENETUNREACH: r.estado = ResultadoGro::Estado::ignorar; break;
      default: r.estado = ResultadoGro::Estado::fallo; r.error = errno; break;
    }
    return r;
  }
  r.estado = ResultadoGro::Estado::recibido;
  r.largo = static_cast<std::size_t>(n);
  // Without this control message `segmento` stays 0, meaning one datagram. Unlike the 16-bit size
  // used for sending, GRO delivers an int.
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO) {
      int tam = 0;
      std::memcpy(&tam, CMSG_DATA(c), sizeof tam);
      if (tam > 0) r.segmento = static_cast<std::size_t>(tam);
    }
  }
  std::memcpy(origen.data(), &de, std::min<std::size_t>(m.msg_namelen, sizeof de));
  origen.resize(m.msg_namelen);
  return r;
}

}  // namespace nexo
