// El anfitrión del servicio en Linux. Bajo systemd hace de SCM: ServiceMain
// corre en su hilo con los argumentos de TAVRO_ARGUMENTOS_SERVICIO (así
// `arrancar olvidar` sigue siendo posible con una unidad fija) y la
// disposición se anuncia con sd_notify. Fuera de systemd es el primer plano
// (el equivalente del error 1063). En los dos casos SIGTERM pide la parada y
// SIGHUP la recarga, por signalfd; SIGINT queda para el runtime como Ctrl-C.

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tavro_windows/servicio.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::windows::servicio {

namespace {

// sd_notify sin libsystemd: un datagrama al socket de NOTIFY_SOCKET.
void avisar_a_systemd(const char* mensaje) {
  const char* ruta = std::getenv("NOTIFY_SOCKET");
  if (!ruta || (ruta[0] != '/' && ruta[0] != '@')) return;
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  const std::size_t largo = std::strlen(ruta);
  if (largo >= sizeof d.sun_path) return;
  std::memcpy(d.sun_path, ruta, largo);
  if (d.sun_path[0] == '@') d.sun_path[0] = '\0';  // espacio abstracto
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  ::sendto(fd, mensaje, std::strlen(mensaje), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&d),
           static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + largo));
  ::close(fd);
}

bool bajo_systemd() { return std::getenv("NOTIFY_SOCKET") != nullptr || std::getenv("INVOCATION_ID") != nullptr; }

class GestorLinux final : public GestorDeServicios {
 public:
  Hecho despachar(const std::u16string& nombre) override {
    if (!bajo_systemd())
      return Error::sistema("el programa no lo arrancó el gestor de servicios (os error 1063)", Categoria::otra,
                            ERROR_FUERA_DEL_SCM);
    std::vector<std::u16string> argv{nombre};
    if (const char* args = std::getenv("TAVRO_ARGUMENTOS_SERVICIO")) {
      std::string palabra;
      for (const char* c = args;; ++c) {
        if (*c == ' ' || *c == '\0') {
          if (!palabra.empty()) argv.push_back(a_utf16(palabra));
          palabra.clear();
          if (*c == '\0') break;
        } else {
          palabra.push_back(*c);
        }
      }
    }
    std::thread(principal, argv).join();
    return {};
  }
  ManejadorDeEstado registrar_manejador(const std::u16string&) override { return 1; }
  void informar(ManejadorDeEstado, const EstadoInformado& e) override {
    if (e.estado == EN_MARCHA) avisar_a_systemd("READY=1");
    else if (e.estado == PARADA_PENDIENTE) avisar_a_systemd("STOPPING=1");
  }
};

// Lee SIGTERM y SIGHUP mientras dura la ejecución y los vuelve controles.
class Senales {
 public:
  Senales() {
    sigemptyset(&mascara_);
    sigaddset(&mascara_, SIGTERM);
    sigaddset(&mascara_, SIGHUP);
    // Bloqueadas antes de crear hilos: los que cree el cuerpo las heredan.
    pthread_sigmask(SIG_BLOCK, &mascara_, &anterior_);
    sfd_ = ::signalfd(-1, &mascara_, SFD_CLOEXEC);
    despertador_ = ::eventfd(0, EFD_CLOEXEC);
    if (sfd_ >= 0 && despertador_ >= 0) hilo_ = std::thread([this] { leer(); });
  }
  ~Senales() {
    if (hilo_.joinable()) {
      const std::uint64_t uno = 1;
      [[maybe_unused]] auto n = ::write(despertador_, &uno, sizeof uno);
      hilo_.join();
    }
    if (sfd_ >= 0) ::close(sfd_);
    if (despertador_ >= 0) ::close(despertador_);
    pthread_sigmask(SIG_SETMASK, &anterior_, nullptr);
  }

 private:
  void leer() {
    pollfd fds[2] = {{sfd_, POLLIN, 0}, {despertador_, POLLIN, 0}};
    while (::poll(fds, 2, -1) >= 0 || errno == EINTR) {
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      signalfd_siginfo info{};
      if (::read(sfd_, &info, sizeof info) != sizeof info) continue;
      manejar_control(info.ssi_signo == SIGHUP ? CONTROL_PARAMETROS : CONTROL_PARAR, 0, nullptr, nullptr);
    }
  }
  sigset_t mascara_{}, anterior_{};
  int sfd_ = -1, despertador_ = -1;
  std::thread hilo_;
};

}  // namespace

GestorDeServicios& gestor_del_sistema() {
  static GestorLinux g;
  return g;
}

Hecho ejecutar(std::string_view nombre, Cuerpo cuerpo, Gancho al_detener, Gancho al_recargar) {
  Senales senales;
  return ejecutar(gestor_del_sistema(), nombre, std::move(cuerpo), al_detener, al_recargar);
}

}  // namespace tavro::windows::servicio
