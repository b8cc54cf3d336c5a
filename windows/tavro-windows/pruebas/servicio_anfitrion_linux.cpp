// El anfitrión de Linux: señales por signalfd y el papel de SCM bajo systemd.

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tavro_windows/servicio.hpp"

namespace tavro::windows::servicio {
namespace {

// Atomic because the hooks can run on another thread while the body is waiting for these counts.
std::atomic<int> paradas{0}, recargas{0};
void al_detener() { ++paradas; }
void al_recargar() { ++recargas; }

template <class F>
bool esperar(F condicion) {
  // Polls for about 2 s at most (200 waits of 10 ms); the check after the loop decides, so a
  // change during the last wait still counts.
  for (int i = 0; i < 200 && !condicion(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return condicion();
}

TEST(AnfitrionLinux, SigtermParaYSighupRecargaEnPrimerPlano) {
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("INVOCATION_ID");
  paradas = 0, recargas = 0;
  auto r = ejecutar("tavro", [](std::optional<std::vector<std::string>> args) -> Hecho {
    // No list at all means foreground; a service start without arguments would give an empty list
    // instead.
    EXPECT_FALSE(args.has_value());
    ::kill(::getpid(), SIGHUP);
    // Waiting here keeps SIGTERM from being sent until the reload has been handled.
    EXPECT_TRUE(esperar([] { return recargas == 1; }));
    ::kill(::getpid(), SIGTERM);
    EXPECT_TRUE(esperar([] { return paradas == 1; }));
    return {};
  }, al_detener, al_recargar);
  EXPECT_TRUE(r.ok());
}

TEST(AnfitrionLinux, BajoSystemdAvisaYPasaLosArgumentos) {
  const std::string ruta = "/tmp/tavro-notificar-" + std::to_string(::getpid());
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  std::strcpy(d.sun_path, ruta.c_str());
  ::unlink(ruta.c_str());
  // Bound before ejecutar so that the notice has a receiver; the datagram stays queued until it is
  // read below.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
  ::setenv("NOTIFY_SOCKET", ruta.c_str(), 1);
  ::setenv("TAVRO_ARGUMENTOS_SERVICIO", "olvidar", 1);
  std::optional<std::vector<std::string>> recibidos;
  auto r = ejecutar("tavro", [&](auto args) -> Hecho {
    recibidos = args;
    return {};
  }, al_detener, al_recargar);
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("TAVRO_ARGUMENTOS_SERVICIO");
  EXPECT_TRUE(r.ok());
  ASSERT_TRUE(recibidos.has_value());
  EXPECT_EQ(*recibidos, std::vector<std::string>{"olvidar"});
  char b[64] = {};
  // READY=1 is 7 bytes. MSG_DONTWAIT makes a missing notice fail at once instead of hanging, and
  // the spare zero byte terminates the text for the next comparison.
  EXPECT_EQ(::recv(fd, b, sizeof b - 1, MSG_DONTWAIT), 7);
  EXPECT_STREQ(b, "READY=1");
  ::close(fd);
  ::unlink(ruta.c_str());
}

}  // namespace
}  // namespace tavro::windows::servicio
