// Un servidor de la API local solo para los bancos de la ventana del panel:
// contesta cada petición de estado, siempre con la misma respuesta (la red
// «casa» con 100 equipos, o los que se pidan, este el administrador
// principal), por un socket
// Unix de verdad. No es el servicio ni se instala: el banco lo arranca como
// root, porque el cliente del panel solo habla con un socket cuyo dueño es
// el del servicio, y esa comprobación se queda como está.
//
// uso: banco-servidor-de-estado SOCKET REGISTRO [EQUIPOS]
// Por cada respuesta, una línea en REGISTRO: «respuesta N US» con US los
// microsegundos del reloj del sistema (época Unix) al terminar de escribirla,
// para que el banco sepa a partir de cuándo el estado pudo verse.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "proto/api.hpp"
#include "proto/trama.hpp"

namespace {

volatile sig_atomic_t parar = 0;

void al_terminar(int) { parar = 1; }

proto::Bytes bytes_de(std::uint8_t semilla, std::size_t n) {
  proto::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(semilla * 31 + i * 7);
  return b;
}

// El equipo `n` (de 1 a 65 535): su llave y sus direcciones salen de `n`.
proto::EquipoApi equipo(std::string nombre, unsigned n, bool yo, bool conectado, bool relay, std::uint64_t rtt_us) {
  proto::EquipoApi e;
  e.nombre = std::move(nombre);
  e.equipo = bytes_de(static_cast<std::uint8_t>(n), 32);
  e.equipo[0] = static_cast<std::uint8_t>(n >> 8);
  e.equipo[1] = static_cast<std::uint8_t>(n);
  e.ipv6 = "fd7a:1c00:5e2b::" + std::to_string(n);
  e.ipv4 = "100.90." + std::to_string(n >> 8) + "." + std::to_string(n & 0xFF);
  e.yo = yo;
  if (!yo) {
    proto::Vista v;
    v.equipo = e.equipo;
    v.conectado = conectado;
    v.relay = relay;
    v.rtt_us = rtt_us;
    e.vista = v;
  }
  return e;
}

// Este equipo y `equipos` - 1 más: uno de cada tres conectado, uno de cada
// nueve por relay, con etiquetas alternas. Siempre igual: el estado no
// cambia nunca.
proto::RespuestaApi respuesta_de(unsigned equipos) {
  proto::RespuestaApi r;
  r.red = "casa";
  r.dominio = "casa.internal";
  r.prefijo_ipv6 = "fd7a:1c00:5e2b::/48";
  r.ipv4_red = (100u << 24) | (90u << 16);
  r.ipv4_prefijo = 16;
  r.id_red = bytes_de(1, 16);
  r.raiz = bytes_de(2, 32);
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  r.llave_admin = bytes_de(5, 32);
  r.catalogo = {{3, "oficina"}, {7, "taller"}, {9, "casa"}};
  r.equipos.push_back(equipo("portatil", 1, true, false, false, 0));
  for (unsigned i = 1; i < equipos; ++i) {
    r.equipos.push_back(equipo("equipo-" + std::to_string(i), i + 1, false, i % 3 == 0, i % 9 == 0, 800 + i * 100u));
    r.equipos.back().etiquetas = {static_cast<std::uint32_t>(i % 2 ? 3 : 7)};
  }
  return r;
}

bool leer_todo(int fd, std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool escribir_todo(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// La petición de una conexión, o nada si no es una petición válida.
std::optional<proto::PeticionApi> leer_peticion(int c) {
  std::uint8_t cabecera[4];
  if (!leer_todo(c, cabecera, 4)) return std::nullopt;
  const std::uint32_t largo = std::uint32_t{cabecera[0]} << 24 | std::uint32_t{cabecera[1]} << 16 |
                              std::uint32_t{cabecera[2]} << 8 | cabecera[3];
  if (largo > proto::TOPE_PETICION_API) return std::nullopt;
  proto::Bytes cuerpo(largo);
  if (largo && !leer_todo(c, cuerpo.data(), largo)) return std::nullopt;
  auto p = proto::PeticionApi::decodificar(cuerpo);
  if (!p.ok()) return std::nullopt;
  return std::move(p).valor();
}

std::int64_t microsegundos_epoca() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  unsigned equipos = 100;
  if (argc == 4) {
    char* fin = nullptr;
    const unsigned long n = std::strtoul(argv[3], &fin, 10);
    if (*argv[3] == '\0' || *fin != '\0' || n < 1 || n > 65000) argc = 0;
    equipos = static_cast<unsigned>(n);
  }
  if (argc != 3 && argc != 4) {
    std::fputs("uso: banco-servidor-de-estado SOCKET REGISTRO [EQUIPOS]\n", stderr);
    return 2;
  }
  const std::string ruta = argv[1];
  std::FILE* registro = std::fopen(argv[2], "w");
  if (!registro) {
    std::perror(argv[2]);
    return 1;
  }
  struct sigaction sa{};
  sa.sa_handler = al_terminar;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);

  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  if (ruta.size() >= sizeof d.sun_path) {
    std::fputs("ruta del socket demasiado larga\n", stderr);
    return 1;
  }
  std::memcpy(d.sun_path, ruta.c_str(), ruta.size() + 1);
  ::unlink(ruta.c_str());
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0 || ::listen(s, 16) != 0) {
    std::perror("socket");
    return 1;
  }
  const proto::Bytes trama_estado = proto::codificar_trama(respuesta_de(equipos));
  proto::RespuestaApi desconocida;
  desconocida.error = "petición no atendida por el servidor de los bancos";
  const proto::Bytes trama_otra = proto::codificar_trama(desconocida);

  std::fprintf(registro, "listo %lld\n", static_cast<long long>(microsegundos_epoca()));
  std::fflush(registro);
  std::uint64_t respuestas = 0;
  while (!parar) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, 500) <= 0) continue;
    const int c = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    // Un cliente que se queda callado no bloquea a los siguientes.
    timeval plazo{5, 0};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &plazo, sizeof plazo);
    ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &plazo, sizeof plazo);
    if (auto peticion = leer_peticion(c)) {
      const bool estado = peticion->peticion.es<proto::TipoPeticion::Estado>();
      const proto::Bytes& t = estado ? trama_estado : trama_otra;
      if (escribir_todo(c, t.data(), t.size())) {
        std::fprintf(registro, "respuesta %llu %lld %s\n", static_cast<unsigned long long>(++respuestas),
                     static_cast<long long>(microsegundos_epoca()), estado ? "estado" : "otra");
        std::fflush(registro);
      }
    }
    ::close(c);
  }
  ::close(s);
  ::unlink(ruta.c_str());
  std::fclose(registro);
  return 0;
}
