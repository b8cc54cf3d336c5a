#pragma once
// Ejecuta el programa ya compilado como lo haría una persona (o el panel): con
// sus argumentos, y la salida estándar y la de errores por separado. La
// prueba que lo incluye define TAVRO_EJECUTABLE con la ruta del programa.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::pruebas {

// Lo más que se espera a una orden antes de darla por colgada.
inline constexpr std::chrono::minutes LIMITE{5};

struct Ejecucion {
  int estado = -1;
  std::string salida;
  std::string errores;
};

struct Opciones {
  std::optional<unsigned> uid;  // deja los privilegios antes de ejecutar
  std::vector<std::string> entorno;  // "CLAVE=valor" añadidas
  std::string entrada;
  std::string carpeta;  // la carpeta de trabajo; vacía: la de la prueba
  // Con ella la entrada es un pseudoterminal de una sesión propia (lo que
  // pregunta a una persona lo ve así): tras cada lectura recibe lo leído
  // hasta entonces, y lo que devuelve se escribe en el terminal.
  std::function<std::string(const Ejecucion&)> conversacion;
};

// Lee la salida estándar y la de errores de un programa hasta que las cierra
// las dos, y pasa cada trozo a `al_leer` (true si es de la salida estándar).
// Un programa lento (con sanitizadores y la máquina cargada) puede callar
// mucho rato: no se corta por silencio, solo al llegar a `limite`, y entonces
// devuelve false. Cierra los dos descriptores.
inline bool leer_salidas(int salida, int errores, std::chrono::steady_clock::time_point limite,
                         const std::function<void(bool, std::string_view)>& al_leer) {
  pollfd p[2] = {{salida, POLLIN, 0}, {errores, POLLIN, 0}};
  int abiertos = 2;
  bool a_tiempo = true;
  while (abiertos > 0) {
    const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    if (queda.count() <= 0) {
      a_tiempo = false;
      break;
    }
    const int listos = ::poll(p, 2, static_cast<int>(std::min<std::int64_t>(queda.count(), 60'000)));
    if (listos < 0 && errno != EINTR) break;
    if (listos <= 0) continue;
    for (auto& x : p) {
      if (x.fd < 0 || !(x.revents & (POLLIN | POLLHUP))) continue;
      char b[4096];
      const ssize_t n = ::read(x.fd, b, sizeof b);
      if (n <= 0) {
        ::close(x.fd);
        x.fd = -1;
        --abiertos;
        continue;
      }
      al_leer(x.fd == salida, std::string_view(b, static_cast<std::size_t>(n)));
    }
  }
  for (const auto& x : p)
    if (x.fd >= 0) ::close(x.fd);
  return a_tiempo;
}

inline Ejecucion ejecutar_tavro(const std::vector<std::string>& argumentos, const Opciones& o = {}) {
  int salida[2], errores[2], entrada[2] = {-1, -1};
  if (::pipe2(salida, O_CLOEXEC) != 0 || ::pipe2(errores, O_CLOEXEC) != 0) return {};
  int maestro = -1;
  std::string esclavo;
  if (o.conversacion) {
    maestro = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (maestro < 0 || ::grantpt(maestro) != 0 || ::unlockpt(maestro) != 0) return {};
    esclavo = ::ptsname(maestro);
  } else if (::pipe2(entrada, O_CLOEXEC) != 0) {
    return {};
  }
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    if (o.conversacion) {
      ::setsid();
      const int t = ::open(esclavo.c_str(), O_RDWR);
      if (t < 0) ::_exit(126);
      ::dup2(t, 0);
    } else {
      ::dup2(entrada[0], 0);
    }
    ::dup2(salida[1], 1);
    ::dup2(errores[1], 2);
    if (o.uid && (::setgroups(0, nullptr) != 0 || ::setgid(*o.uid) != 0 || ::setuid(*o.uid) != 0)) ::_exit(126);
    for (const auto& e : o.entorno) ::putenv(const_cast<char*>(e.c_str()));
    if (!o.carpeta.empty() && ::chdir(o.carpeta.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(TAVRO_EJECUTABLE)};
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TAVRO_EJECUTABLE, argv.data());
    ::_exit(127);
  }
  ::close(salida[1]);
  ::close(errores[1]);
  if (!o.conversacion) {
    ::close(entrada[0]);
    (void)!::write(entrada[1], o.entrada.data(), o.entrada.size());
    ::close(entrada[1]);
  }
  Ejecucion r;
  const bool a_tiempo = leer_salidas(salida[0], errores[0], std::chrono::steady_clock::now() + LIMITE,
                                     [&](bool de_salida, std::string_view trozo) {
                                       (de_salida ? r.salida : r.errores).append(trozo);
                                       if (!o.conversacion) return;
                                       const std::string respuesta = o.conversacion(r);
                                       if (!respuesta.empty())
                                         (void)!::write(maestro, respuesta.data(), respuesta.size());
                                     });
  if (!a_tiempo) ::kill(hijo, SIGKILL);
  int w = 0;
  ::waitpid(hijo, &w, 0);
  if (maestro >= 0) ::close(maestro);
  r.estado = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}

}  // namespace tavro::pruebas
