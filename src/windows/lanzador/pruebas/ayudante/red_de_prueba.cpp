// El programa que la prueba del lanzamiento lanza de verdad, aislado: corre
// `__red` con papeles de prueba. El de invitación prueba desde dentro lo que
// el aislamiento deja y lo que no, y lo cuenta por el canal; el de unión
// termina, falla o se queda según le pidan. Con "lanzador" es en cambio un
// lanzador que se lanza a sí mismo, dice el pid de su hijo y espera, para
// que la prueba lo mate.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "../sondas.hpp"
#include "canal/canal.hpp"
#include "canal/tuberia_tun.hpp"
#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "proceso_de_red/proceso_de_red.hpp"
#include "registro/entrada.hpp"
#include "windows/lanzador/lanzar.hpp"

namespace {

using namespace tavro;
using sandbox::prueba::Sonda;

std::optional<std::string> fallo(int e) { return std::string(std::strerror(e)); }

// Un connect sin bloquear con plazo: un SYN que un filtro tira no vuelve nunca.
std::optional<std::string> conectar(std::uint16_t puerto) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return fallo(errno);
  sockaddr_in d{};
  d.sin_family = AF_INET;
  d.sin_port = htons(puerto);
  d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::optional<std::string> r;
  if (::connect(s, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0) {
    if (errno != EINPROGRESS) {
      r = fallo(errno);
    } else {
      pollfd p{s, POLLOUT, 0};
      if (::poll(&p, 1, 2000) == 0) {
        r = "sin respuesta en 2 s";
      } else {
        int e = 0;
        socklen_t l = sizeof e;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, &e, &l);
        if (e != 0) r = fallo(e);
      }
    }
  }
  ::close(s);
  return r;
}

std::optional<std::string> sondear(Sonda sonda) {
  switch (sonda) {
    case Sonda::crear_proceso: {
      const pid_t p = ::fork();
      if (p == 0) ::_exit(0);
      if (p < 0) return fallo(errno);
      return std::nullopt;
    }
    case Sonda::escribir_fuera: {
      const int fd = ::open(sandbox::prueba::ARCHIVO_DE_FUERA, O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
      if (fd < 0) return fallo(errno);
      ::close(fd);
      return std::nullopt;
    }
    case Sonda::escribir_en_la_raiz: {
      const int fd = ::open("/escrito", O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
      if (fd < 0) return fallo(errno);
      ::close(fd);
      return std::nullopt;
    }
    case Sonda::ejecutar: {
      char* argv[] = {const_cast<char*>("/usr/bin/true"), nullptr};
      char* envp[] = {nullptr};
      ::execve("/usr/bin/true", argv, envp);
      return fallo(errno);
    }
    case Sonda::tcp_prohibido:
      return conectar(sandbox::prueba::PUERTO_PROHIBIDO);
    case Sonda::tcp_permitido:
      return conectar(sandbox::prueba::PUERTO_PERMITIDO);
    case Sonda::tcp_del_relay:
      return conectar(sandbox::prueba::PUERTO_DEL_RELAY);
    case Sonda::udp: {
      const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (s < 0) return fallo(errno);
      sockaddr_in d{};
      d.sin_family = AF_INET;
      d.sin_port = htons(sandbox::prueba::PUERTO_UDP);
      d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const char hola[] = "hola";
      const auto n = ::sendto(s, hola, 4, 0, reinterpret_cast<sockaddr*>(&d), sizeof d);
      const int e = errno;
      ::close(s);
      if (n != 4) return fallo(e);
      return std::nullopt;
    }
  }
  return "sonda desconocida";
}

kit::Tarea<Hecho> esperar_el_cierre(canal::Canal& c) {
  for (;;) {
    auto orden = co_await canal::recibir_orden(c.tramas);
    if (!orden.ok()) continue;
    if (!*orden) co_return Hecho{};
  }
}

kit::Tarea<Hecho> sondas(proceso_de_red::Arranque arranque) {
  TAVRO_CO_PROBAR(auto c, canal::desde_handle(co_await asio::this_coro::executor, std::move(arranque.canal)));
  for (std::uint64_t i = 1; i <= sandbox::prueba::SONDAS; ++i) {
    proto::Aviso aviso;
    auto& pong = aviso.aviso.poner<proto::TipoAviso::Pong>();
    pong.id = i;
    pong.error = sondear(static_cast<Sonda>(i));
    TAVRO_CO_COMPROBAR(co_await canal::enviar_aviso(c.escritor, aviso));
  }
  co_return co_await esperar_el_cierre(c);
}

kit::Tarea<Hecho> unirse(proceso_de_red::Arranque arranque) {
  const std::string que = arranque.inicio.rol.de<proto::TipoRol::Unirse>().nombre;
  TAVRO_CO_PROBAR(auto c, canal::desde_handle(co_await asio::this_coro::executor, std::move(arranque.canal)));
  if (que == sandbox::prueba::FALLAR) __builtin_trap();
  if (que == sandbox::prueba::NO_TERMINAR) {
    (void)co_await esperar_el_cierre(c);
    for (;;) co_await kit::dormir(std::chrono::hours(1));
  }
  co_return co_await esperar_el_cierre(c);
}

// El papel de red: devuelve cada paquete al revés, para que se vea que pasó
// por aquí, hasta que el monitor cierra la tubería de paquetes.
kit::Tarea<Hecho> red(proceso_de_red::Arranque arranque) {
  const kit::Ejecutor ejecutor = co_await asio::this_coro::executor;
  TAVRO_CO_PROBAR(auto c, canal::desde_handle(ejecutor, std::move(arranque.canal)));
  TAVRO_CO_PROBAR(auto tun, canal::TuberiaTun::desde_handle(ejecutor, std::move(*arranque.tuberia_de_paquetes)));
  auto escritor = tun.escritor();
  for (;;) {
    auto p = co_await tun.paquetes().recibir();
    if (p.cancelada() || !*p) co_return Hecho{};
    auto& paquete = **p;
    std::reverse(paquete.begin(), paquete.end());
    TAVRO_CO_COMPROBAR((co_await escritor.escribir(paquete)));
  }
}

// Se lanza a sí mismo, dice el pid del hijo en su salida estándar y espera.
int lanzador() {
  auto runtime = kit::crear_runtime();
  if (!runtime.ok()) return 2;
  proto::Inicio inicio;
  inicio.config.emplace();
  inicio.config->interfaz = "tavro0";
  inicio.llave.assign(32, 7);
  inicio.rol.poner<proto::TipoRol::Unirse>().nombre = sandbox::prueba::NO_TERMINAR;
  auto p = runtime->bloquear(sandbox::lanzar(std::move(inicio), std::nullopt));
  if (!p.ok()) {
    std::fprintf(stderr, "error: %s\n", p.error().texto().c_str());
    return 1;
  }
  std::printf("%u\n", p->id());
  std::fflush(stdout);
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "lanzador") return lanzador();
  if (argc < 2 || std::string(argv[1]) != "__red") return 2;
  registro::iniciar_registro(registro::ClaseDeProceso::red);
  const proceso_de_red::Papeles papeles{red, sondas, unirse};
  auto r = proceso_de_red::ejecutar(papeles);
  if (!r.ok()) {
    std::fprintf(stderr, "error: %s\n", r.error().texto().c_str());
    return 1;
  }
  return 0;
}
