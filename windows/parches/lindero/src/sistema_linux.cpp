// El socket UDP en Linux: sendmsg con UDP_SEGMENT (GSO), recvmmsg con UDP_GRO.

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sistema.hpp"

#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif
#ifndef UDP_GRO
#define UDP_GRO 104
#endif

namespace lindero::udp::detalle {

namespace {

// Linux no parte más de 64 segmentos por envío (UDP_MAX_SEGMENTS).
constexpr std::size_t MAX_SEGMENTOS_LINUX = 64;

int fd(Nativo s) { return static_cast<int>(s); }

tavro::Error error_errno() { return error_de_codigo(errno); }

Llamada fallo(int codigo) { return Llamada{false, 0, codigo}; }

// Linux guarda y devuelve el doble de lo pedido (la mitad es para sus
// propias cuentas): lo útil es la mitad de lo que dice.
std::size_t bufer_util(int s, int opcion) {
  int valor = 0;
  socklen_t largo = sizeof valor;
  if (::getsockopt(s, SOL_SOCKET, opcion, &valor, &largo) != 0 || valor < 0) return 0;
  return static_cast<std::size_t>(valor) / 2;
}

Llamada enviar_uno(int s, const Direccion& destino, std::span<const std::uint8_t> datos) {
  for (;;) {
    const ssize_t n = ::sendto(s, datos.data(), datos.size(), MSG_NOSIGNAL, destino.data(), static_cast<socklen_t>(destino.size()));
    if (n >= 0) return Llamada{true, static_cast<std::size_t>(n), 0};
    if (errno == EINTR) continue;
    return fallo(errno);
  }
}

}  // namespace

tavro::Error error_de_codigo(std::int64_t codigo) {
  return tavro::Error::sistema(std::strerror(static_cast<int>(codigo)) + std::string(" (os error ") +
                                   std::to_string(codigo) + ")",
                               codigo == EACCES || codigo == EPERM ? tavro::Categoria::permiso_denegado
                                                                   : tavro::Categoria::otra,
                               codigo);
}

ClaseIo clase_de_codigo(std::int64_t codigo) {
  switch (codigo) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case ENOBUFS:
      return ClaseIo::bloquearia;
    case ENOTCONN: return ClaseIo::no_conectado;
    // Un descriptor que ya no es un socket (cerrado o sustituido por debajo)
    // se trata como uno apagado: se reasocia.
    case EPIPE: case ESHUTDOWN: case EBADF: case ENOTSOCK: return ClaseIo::tuberia_rota;
    // El ICMP de «puerto inalcanzable» de un envío anterior.
    case ECONNRESET: case ECONNREFUSED: return ClaseIo::reiniciada;
    default: return ClaseIo::otra;
  }
}

std::int64_t codigo_tuberia_rota() { return EPIPE; }

bool es_fallo_de_destino(std::int64_t codigo) {
  switch (codigo) {
    case ENETUNREACH: case EHOSTUNREACH: case ECONNREFUSED: case EAFNOSUPPORT: case EINVAL: case EADDRNOTAVAIL:
    case EPERM: case EACCES: case EMSGSIZE:
      return true;
    default: return false;
  }
}

bool es_apagado(std::int64_t codigo) { return codigo == ESHUTDOWN; }

tavro::Resultado<Nativo> crear_nativo(bool ipv6) {
  const int s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (s < 0) return error_errno();
  return static_cast<Nativo>(s);
}

tavro::Hecho pedir_bufer(Nativo s, bool recepcion, int bytes) {
  const int opcion = recepcion ? SO_RCVBUF : SO_SNDBUF;
  if (::setsockopt(fd(s), SOL_SOCKET, opcion, &bytes, sizeof bytes) != 0) return error_errno();
  // El sistema recorta a net.core.rmem_max / wmem_max; con CAP_NET_ADMIN la
  // variante FORCE no mira el límite, y sin él se queda lo que hay.
  if (bufer_util(fd(s), opcion) < static_cast<std::size_t>(bytes))
    (void)::setsockopt(fd(s), SOL_SOCKET, recepcion ? SO_RCVBUFFORCE : SO_SNDBUFFORCE, &bytes, sizeof bytes);
  return {};
}

tavro::Hecho solo_ipv6(Nativo s) {
  const int si = 1;
  if (::setsockopt(fd(s), IPPROTO_IPV6, IPV6_V6ONLY, &si, sizeof si) != 0) return error_errno();
  return {};
}

tavro::Hecho asociar_nativo(Nativo s, const Direccion& local) {
  if (::bind(fd(s), local.data(), static_cast<socklen_t>(local.size())) != 0) return error_errno();
  return {};
}

tavro::Hecho no_bloqueante(Nativo s) {
  const int banderas = ::fcntl(fd(s), F_GETFL);
  if (banderas < 0 || ::fcntl(fd(s), F_SETFL, banderas | O_NONBLOCK) != 0) return error_errno();
  return {};
}

tavro::Resultado<EstadoDatagramas> preparar_datagramas(Nativo s, bool) {
  EstadoDatagramas e;
  const int si = 1;
  // Sin GRO se recibe uno a uno; sin GSO (núcleos anteriores a 4.18) se envía uno a uno.
  if (::setsockopt(fd(s), SOL_UDP, UDP_GRO, &si, sizeof si) == 0) e.gro = SEGMENTOS_GRO_CERRADO;
  int segmento = 0;
  socklen_t largo = sizeof segmento;
  if (::getsockopt(fd(s), SOL_UDP, UDP_SEGMENT, &segmento, &largo) == 0) e.max_gso = MAX_SEGMENTOS_LINUX;
  return e;
}

tavro::Resultado<Direccion> direccion_nativa(Nativo s) {
  Direccion d;
  socklen_t largo = static_cast<socklen_t>(d.capacity());
  if (::getsockname(fd(s), d.data(), &largo) != 0) return error_errno();
  d.resize(largo);
  return d;
}

tavro::Hecho conectar_nativo(Nativo s, const Direccion& remoto) {
  if (::connect(fd(s), remoto.data(), static_cast<socklen_t>(remoto.size())) != 0) return error_errno();
  return {};
}

void cerrar_nativo(Nativo s) {
  if (s != NATIVO_INVALIDO) ::close(fd(s));
}

namespace {

// Los mensajes que se piden de una vez a recvmmsg: sus cabeceras caben en la
// pila. Una tanda mayor se pide en varias, mientras vuelvan llenas.
constexpr std::size_t MENSAJES_POR_LLAMADA = 16;

// Lo que dice el sistema de un mensaje recibido, pasado a `r`. false: sin
// origen no hay datagrama, el socket se apagó (shutdown).
bool completar(msghdr& m, std::size_t n, const sockaddr_storage& de, Recepcion& r) {
  if (m.msg_namelen == 0) return false;
  r.largo = n;
  r.segmento = r.largo;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO) {
      int tam = 0;
      std::memcpy(&tam, CMSG_DATA(c), sizeof tam);
      if (tam > 0) r.segmento = static_cast<std::size_t>(tam);
    }
  }
  const auto largo = std::min<std::size_t>(m.msg_namelen, r.origen.capacity());
  std::memcpy(r.origen.data(), &de, largo);
  r.origen.resize(largo);
  r.destino.reset();
  return true;
}

}  // namespace

Llamada recibir_varios_nativo(Nativo s, std::span<std::uint8_t> bufer, std::size_t ranura, std::span<Recepcion> r) {
  std::size_t llenos = 0;
  while (llenos < r.size()) {
    const std::size_t pedidos = std::min(MENSAJES_POR_LLAMADA, r.size() - llenos);
    mmsghdr mensajes[MENSAJES_POR_LLAMADA] = {};
    iovec v[MENSAJES_POR_LLAMADA];
    sockaddr_storage de[MENSAJES_POR_LLAMADA];
    alignas(cmsghdr) char control[MENSAJES_POR_LLAMADA][CMSG_SPACE(sizeof(int))] = {};
    for (std::size_t i = 0; i < pedidos; ++i) {
      v[i] = iovec{bufer.data() + (llenos + i) * ranura, ranura};
      msghdr& m = mensajes[i].msg_hdr;
      m.msg_name = &de[i];
      m.msg_namelen = sizeof de[i];
      m.msg_iov = &v[i];
      m.msg_iovlen = 1;
      m.msg_control = control[i];
      m.msg_controllen = sizeof control[i];
    }
    // Sin esperar, como recibir: con datagramas vuelve con los que había
    // (el fallo que los cortó lo guarda el sistema para la siguiente).
    int n;
    do n = ::recvmmsg(fd(s), mensajes, static_cast<unsigned>(pedidos), MSG_DONTWAIT, nullptr);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      if (llenos == 0) return fallo(errno);
      break;
    }
    for (int i = 0; i < n; ++i, ++llenos) {
      if (!completar(mensajes[i].msg_hdr, mensajes[i].msg_len, de[i], r[llenos])) {
        // El apagado lo da la llamada que empiece por él.
        if (llenos == 0) return fallo(ENOTCONN);
        return Llamada{true, llenos, 0};
      }
    }
    if (static_cast<std::size_t>(n) < pedidos) break;
  }
  if (llenos == 0) return fallo(EAGAIN);
  return Llamada{true, llenos, 0};
}

Llamada enviar_nativo(Nativo s, const Transmision& t, EstadoDatagramas& estado) {
  const auto datos = t.contenido;
  const std::size_t segmento = t.segmento == 0 ? datos.size() : t.segmento;
  if (datos.size() <= segmento) return enviar_uno(fd(s), t.destino, datos);
  if (estado.max_gso > 1) {
    iovec v{const_cast<std::uint8_t*>(datos.data()), datos.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint16_t))] = {};
    msghdr m{};
    m.msg_name = const_cast<sockaddr*>(t.destino.data());
    m.msg_namelen = static_cast<socklen_t>(t.destino.size());
    m.msg_iov = &v;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_UDP;
    c->cmsg_type = UDP_SEGMENT;
    c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
    const auto tam = static_cast<std::uint16_t>(segmento);
    std::memcpy(CMSG_DATA(c), &tam, sizeof tam);
    for (;;) {
      const ssize_t n = ::sendmsg(fd(s), &m, MSG_NOSIGNAL);
      if (n >= 0) return Llamada{true, static_cast<std::size_t>(n), 0};
      if (errno == EINTR) continue;
      // El camino no sabe partir (una interfaz sin checksum por hardware, un
      // túnel): uno a uno desde ahora.
      if (errno == EIO || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOPROTOOPT) {
        estado.max_gso = 1;
        break;
      }
      return fallo(errno);
    }
  }
  for (std::size_t i = 0; i < datos.size(); i += segmento) {
    const auto r = enviar_uno(fd(s), t.destino, datos.subspan(i, std::min(segmento, datos.size() - i)));
    if (!r.ok) return r;
  }
  return Llamada{true, datos.size(), 0};
}

Llamada recibir_conectado_nativo(Nativo s, std::span<std::uint8_t> bufer) {
  const std::size_t largo = std::min(bufer.size(), MAX_ENVIO_CONECTADO);
  for (;;) {
    const ssize_t n = ::recv(fd(s), bufer.data(), largo, 0);
    if (n >= 0) return Llamada{true, static_cast<std::size_t>(n), 0};
    if (errno != EINTR) return fallo(errno);
  }
}

Llamada enviar_conectado_nativo(Nativo s, std::span<const std::uint8_t> datos) {
  for (;;) {
    const ssize_t n = ::send(fd(s), datos.data(), datos.size(), MSG_NOSIGNAL);
    if (n >= 0) return Llamada{true, static_cast<std::size_t>(n), 0};
    if (errno != EINTR) return fallo(errno);
  }
}

bool apagado_nativo(Nativo s) {
  pollfd p{fd(s), POLLIN | POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLNVAL)) != 0;
}

}  // namespace lindero::udp::detalle

namespace lindero::udp::detalle {
std::int64_t codigo_mensaje_largo() { return EMSGSIZE; }
std::int64_t codigo_direccion_en_uso() { return EADDRINUSE; }
}  // namespace lindero::udp::detalle
