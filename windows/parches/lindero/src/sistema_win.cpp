// El socket UDP en Windows (Winsock). Sin GSO ni GRO: un datagrama por
// llamada. Un ICMP de «puerto inalcanzable» de un envío anterior no debe
// presentarse como un fallo del siguiente recvfrom: se apaga con
// SIO_UDP_CONNRESET / SIO_UDP_NETRESET, y si no, se ignora igual.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "sistema.hpp"

#ifndef SIO_UDP_NETRESET
#define SIO_UDP_NETRESET _WSAIOW(IOC_VENDOR, 15)
#endif

namespace lindero::udp::detalle {

namespace {

SOCKET sock(Nativo s) { return static_cast<SOCKET>(s); }

bool iniciar_winsock() {
  static const bool listo = [] {
    WSADATA datos;
    return ::WSAStartup(MAKEWORD(2, 2), &datos) == 0;
  }();
  return listo;
}

tavro::Error error_wsa() { return error_de_codigo(::WSAGetLastError()); }
Llamada fallo_wsa() { return Llamada{false, 0, ::WSAGetLastError()}; }

}  // namespace

tavro::Error error_de_codigo(std::int64_t codigo) {
  char texto[256] = {};
  ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(codigo), 0,
                   texto, sizeof texto, nullptr);
  std::string t(texto);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ' || t.back() == '.')) t.pop_back();
  if (t.empty()) t = "error de Winsock";
  return tavro::Error::sistema(t + " (os error " + std::to_string(codigo) + ")",
                               codigo == WSAEACCES ? tavro::Categoria::permiso_denegado : tavro::Categoria::otra, codigo);
}

ClaseIo clase_de_codigo(std::int64_t codigo) {
  switch (codigo) {
    case WSAEWOULDBLOCK: case WSAENOBUFS: return ClaseIo::bloquearia;
    case WSAENOTCONN: return ClaseIo::no_conectado;
    case WSAESHUTDOWN: case ERROR_BROKEN_PIPE: case ERROR_NO_DATA: return ClaseIo::tuberia_rota;
    case WSAECONNRESET: case WSAENETRESET: return ClaseIo::reiniciada;
    default: return ClaseIo::otra;
  }
}

std::int64_t codigo_tuberia_rota() { return ERROR_BROKEN_PIPE; }
std::int64_t codigo_mensaje_largo() { return WSAEMSGSIZE; }
std::int64_t codigo_direccion_en_uso() { return WSAEADDRINUSE; }

bool es_fallo_de_destino(std::int64_t codigo) {
  switch (codigo) {
    case WSAENETUNREACH: case WSAEHOSTUNREACH: case WSAECONNREFUSED: case WSAEAFNOSUPPORT: case WSAEINVAL:
    case WSAEADDRNOTAVAIL: case WSAEACCES: case WSAEMSGSIZE:
      return true;
    default: return false;
  }
}

bool es_apagado(std::int64_t codigo) { return codigo == WSAESHUTDOWN; }

tavro::Resultado<Nativo> crear_nativo(bool ipv6) {
  if (!iniciar_winsock()) return error_wsa();
  const SOCKET s = ::WSASocketW(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return error_wsa();
  return static_cast<Nativo>(s);
}

tavro::Hecho pedir_bufer(Nativo s, bool recepcion, int bytes) {
  if (::setsockopt(sock(s), SOL_SOCKET, recepcion ? SO_RCVBUF : SO_SNDBUF, reinterpret_cast<const char*>(&bytes),
                   sizeof bytes) != 0)
    return error_wsa();
  return {};
}

tavro::Hecho solo_ipv6(Nativo s) {
  const DWORD si = 1;
  if (::setsockopt(sock(s), IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&si), sizeof si) != 0)
    return error_wsa();
  return {};
}

tavro::Hecho asociar_nativo(Nativo s, const Direccion& local) {
  if (::bind(sock(s), local.data(), static_cast<int>(local.size())) != 0) return error_wsa();
  return {};
}

tavro::Hecho no_bloqueante(Nativo s) {
  u_long si = 1;
  if (::ioctlsocket(sock(s), FIONBIO, &si) != 0) return error_wsa();
  return {};
}

tavro::Resultado<EstadoDatagramas> preparar_datagramas(Nativo s, bool) {
  for (const DWORD control : {static_cast<DWORD>(SIO_UDP_CONNRESET), static_cast<DWORD>(SIO_UDP_NETRESET)}) {
    BOOL avisar = FALSE;
    DWORD devuelto = 0;
    ::WSAIoctl(sock(s), control, &avisar, sizeof avisar, nullptr, 0, &devuelto, nullptr, nullptr);
  }
  return EstadoDatagramas{};
}

tavro::Resultado<Direccion> direccion_nativa(Nativo s) {
  Direccion d;
  int largo = static_cast<int>(d.capacity());
  if (::getsockname(sock(s), d.data(), &largo) != 0) return error_wsa();
  d.resize(static_cast<std::size_t>(largo));
  return d;
}

tavro::Hecho conectar_nativo(Nativo s, const Direccion& remoto) {
  if (::connect(sock(s), remoto.data(), static_cast<int>(remoto.size())) != 0) return error_wsa();
  return {};
}

void cerrar_nativo(Nativo s) {
  if (s != NATIVO_INVALIDO) ::closesocket(sock(s));
}

namespace {
// Un lote en `bufer`; ok con `r` lleno.
Llamada recibir_nativo(Nativo s, std::span<std::uint8_t> bufer, Recepcion& r) {
  sockaddr_storage de{};
  int largo_de = sizeof de;
  const int largo = static_cast<int>(std::min<std::size_t>(bufer.size(), MAX_ENVIO_CONECTADO));
  const int n = ::recvfrom(sock(s), reinterpret_cast<char*>(bufer.data()), largo, 0, reinterpret_cast<sockaddr*>(&de),
                           &largo_de);
  if (n == SOCKET_ERROR) {
    const int e = ::WSAGetLastError();
    // Un datagrama mayor que el búfer: Winsock lo corta y tira el resto; se
    // trata como el aviso de un envío anterior y se sigue.
    if (e == WSAEMSGSIZE || e == WSAEHOSTUNREACH || e == WSAENETUNREACH) return Llamada{false, 0, WSAECONNRESET};
    return Llamada{false, 0, e};
  }
  const auto l = std::min<std::size_t>(static_cast<std::size_t>(largo_de), r.origen.capacity());
  std::memcpy(r.origen.data(), &de, l);
  r.origen.resize(l);
  r.largo = static_cast<std::size_t>(n);
  r.segmento = r.largo;
  r.destino.reset();
  return Llamada{true, r.largo, 0};
}
}  // namespace

// Winsock no recibe varios de una vez: uno a uno hasta que no quede
// ninguno (WSAEWOULDBLOCK) o se llenen todos. El aviso de un envío anterior
// se salta, como hace quien llama si llega el primero; cualquier otro fallo
// corta la tanda y, si es del socket, lo vuelve a dar la siguiente.
Llamada recibir_varios_nativo(Nativo s, std::span<std::uint8_t> bufer, std::size_t ranura, std::span<Recepcion> r) {
  std::size_t llenos = 0;
  while (llenos < r.size()) {
    const auto ll = recibir_nativo(s, bufer.subspan(llenos * ranura, ranura), r[llenos]);
    if (ll.ok) {
      ++llenos;
      continue;
    }
    if (llenos == 0) return ll;
    if (clase_de_codigo(ll.codigo) == ClaseIo::reiniciada) continue;
    break;
  }
  return Llamada{true, llenos, 0};
}

Llamada enviar_nativo(Nativo s, const Transmision& t, EstadoDatagramas&) {
  const auto datos = t.contenido;
  const std::size_t segmento = t.segmento == 0 ? std::max<std::size_t>(datos.size(), 1) : t.segmento;
  for (std::size_t i = 0; i < std::max<std::size_t>(datos.size(), 1); i += segmento) {
    const auto parte = datos.subspan(std::min(i, datos.size()), std::min(segmento, datos.size() - std::min(i, datos.size())));
    if (::sendto(sock(s), reinterpret_cast<const char*>(parte.data()), static_cast<int>(parte.size()), 0,
                 t.destino.data(), static_cast<int>(t.destino.size())) == SOCKET_ERROR)
      return fallo_wsa();
  }
  return Llamada{true, datos.size(), 0};
}

Llamada recibir_conectado_nativo(Nativo s, std::span<std::uint8_t> bufer) {
  const int largo = static_cast<int>(std::min<std::size_t>(bufer.size(), MAX_ENVIO_CONECTADO));
  const int n = ::recv(sock(s), reinterpret_cast<char*>(bufer.data()), largo, 0);
  if (n == SOCKET_ERROR) return fallo_wsa();
  return Llamada{true, static_cast<std::size_t>(n), 0};
}

Llamada enviar_conectado_nativo(Nativo s, std::span<const std::uint8_t> datos) {
  const int n = ::send(sock(s), reinterpret_cast<const char*>(datos.data()), static_cast<int>(datos.size()), 0);
  if (n == SOCKET_ERROR) return fallo_wsa();
  return Llamada{true, static_cast<std::size_t>(n), 0};
}

// Winsock no deja un socket apagado siempre listo sin nada que leer: lo
// dice con WSAESHUTDOWN en la propia llamada.
bool apagado_nativo(Nativo) { return false; }

}  // namespace lindero::udp::detalle
