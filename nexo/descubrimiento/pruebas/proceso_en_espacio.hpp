#pragma once
// Un proceso de la prueba (el vecino) lanzado dentro de un espacio de red,
// con su salida estándar leída línea a línea. Se mata (por su pid) al
// destruirse, también cuando la prueba falla.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tavro_pruebas/espacio_de_red.hpp"

namespace nexo::pruebas {

class ProcesoEnEspacio {
 public:
  // `errores`: archivo para su salida de errores; vacío, la de la prueba.
  ProcesoEnEspacio(const tavro::pruebas::EspacioDeRed& espacio, std::string programa, std::vector<std::string> args,
                   const std::string& errores = "") {
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) return;
    const int err = errores.empty() ? -1 : ::open(errores.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const auto ruta = "/run/netns/" + espacio.nombre();
    // Todo lo que reserva memoria, antes del fork.
    std::vector<char*> argv{programa.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(126);
      ::dup2(tubo[1], 1);
      if (err >= 0) ::dup2(err, 2);
      ::execv(programa.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(tubo[1]);
    if (err >= 0) ::close(err);
    fd_ = tubo[0];
  }
  ~ProcesoEnEspacio() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  ProcesoEnEspacio(const ProcesoEnEspacio&) = delete;
  ProcesoEnEspacio& operator=(const ProcesoEnEspacio&) = delete;

  // La siguiente línea, o nada si el proceso terminó o no dijo nada en el
  // límite (que solo evita que una prueba rota se cuelgue).
  std::optional<std::string> linea(std::chrono::seconds limite = std::chrono::seconds(60)) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    for (;;) {
      if (auto n = resto_.find('\n'); n != std::string::npos) {
        auto l = resto_.substr(0, n);
        resto_.erase(0, n + 1);
        return l;
      }
      const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
      if (fd_ < 0 || queda.count() <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(queda.count())) <= 0) return std::nullopt;
      char b[4096];
      const auto n = ::read(fd_, b, sizeof b);
      if (n <= 0) return std::nullopt;
      resto_.append(b, static_cast<std::size_t>(n));
    }
  }
  // La siguiente línea que empieza por `prefijo` (sin él).
  std::optional<std::string> linea_con(const std::string& prefijo) {
    while (auto l = linea())
      if (l->rfind(prefijo, 0) == 0) return l->substr(prefijo.size());
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string resto_;
};

}  // namespace nexo::pruebas
