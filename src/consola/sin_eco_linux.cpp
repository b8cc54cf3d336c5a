/*
 * Asks for a secret on /dev/tty, so redirected standard streams do not matter. It saves the
 * terminal mode, installs handlers for SIGINT and SIGTERM, and only then turns echo off;
 * afterwards it puts the mode back before the handlers. The saved mode and the previous actions
 * live in globals because the handler receives just the signal number, so only one question can
 * run at a time.
 */
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "consola/sin_eco.hpp"

namespace tavro::consola {

namespace {

// Lo que hace falta para devolver la terminal a su modo desde el manejador
// de señales: solo datos simples y llamadas seguras en señales.
struct Restaurar {
  int fd = -1;
  termios modo{};
};
Restaurar g_restaurar;
std::atomic<bool> g_activa{false};
struct sigaction g_previa_int{}, g_previa_term{};

void al_interrumpir(int senal) {
  if (g_activa.load()) ::tcsetattr(g_restaurar.fd, TCSAFLUSH, &g_restaurar.modo);
  // El efecto habitual de la señal: se reinstala la acción previa y se repite.
  ::sigaction(SIGINT, &g_previa_int, nullptr);
  ::sigaction(SIGTERM, &g_previa_term, nullptr);
  ::raise(senal);
}

class Terminal {
 public:
  ~Terminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd_ = -1;
};

}  // namespace

Resultado<Secreto> preguntar_sin_eco(std::string_view texto) {
  Terminal tty;
  tty.fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty.fd_ < 0) return Error::de_errno(errno).contexto("no hay una terminal donde preguntar");
  const int fd = tty.fd_;

  termios modo{};
  if (::tcgetattr(fd, &modo) != 0) return Error::de_errno(errno).contexto("no se pudo leer el modo de la terminal");
  if (::write(fd, texto.data(), texto.size()) < 0) return Error::de_errno(errno);

  g_restaurar = {fd, modo};
  struct sigaction accion{};
  accion.sa_handler = al_interrumpir;
  sigemptyset(&accion.sa_mask);
  ::sigaction(SIGINT, &accion, &g_previa_int);
  ::sigaction(SIGTERM, &accion, &g_previa_term);
  // From here on the handler may touch the terminal. A signal that arrives earlier finds echo
  // still on, so there is nothing to restore.
  g_activa.store(true);

  termios sin_eco = modo;
  sin_eco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ECHONL still echoes the newline while ECHO is off, so later output starts on a fresh line.
  sin_eco.c_lflag |= ECHONL;
  Resultado<Secreto> resultado = Error::mensaje("sin respuesta");
  if (::tcsetattr(fd, TCSAFLUSH, &sin_eco) != 0) {
    resultado = Error::de_errno(errno).contexto("no se pudo apagar el eco");
  } else {
    resultado = leer_linea_secreta([fd]() -> Resultado<std::optional<std::uint8_t>> {
      for (;;) {
        std::uint8_t b = 0;
        const ssize_t n = ::read(fd, &b, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error::de_errno(errno);
        if (n == 0) return std::optional<std::uint8_t>{};
        return std::optional<std::uint8_t>(b);
      }
    });
  }
  ::tcsetattr(fd, TCSAFLUSH, &modo);
  // Cleared only once the mode is back: a signal in between just restores the same mode again.
  g_activa.store(false);
  ::sigaction(SIGINT, &g_previa_int, nullptr);
  ::sigaction(SIGTERM, &g_previa_term, nullptr);
  return resultado;
}

}  // namespace tavro::consola
