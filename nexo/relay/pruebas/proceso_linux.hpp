#pragma once
// Un programa de la prueba corriendo de verdad dentro de un espacio de red,
// con su salida estándar y la de errores en archivos. Al destruirse se le
// manda SIGTERM (y SIGKILL si no sale), también si la prueba falla.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace nexo::pruebas {

class Proceso {
 public:
  Proceso(const std::string& espacio, std::vector<std::string> argumentos, const std::string& salida,
          std::vector<std::string> entorno = {})
      : salida_(salida) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(("/run/netns/" + espacio).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(126);
      const int out = ::open(salida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open((salida + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0) ::_exit(126);
      ::dup2(out, 1);
      ::dup2(err, 2);
      for (auto& e : entorno) ::putenv(e.data());
      std::vector<char*> argv;
      for (auto& a : argumentos) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Proceso() { parar(); }
  Proceso(const Proceso&) = delete;
  Proceso& operator=(const Proceso&) = delete;

  // Espera a que el programa acabe solo; su estado de salida, o -1.
  int esperar(std::chrono::seconds plazo) {
    const auto fin = std::chrono::steady_clock::now() + plazo;
    while (pid_ > 0 && std::chrono::steady_clock::now() < fin) {
      int w = 0;
      if (::waitpid(pid_, &w, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  void parar() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 40; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Sigue corriendo (no salió ni murió por una señal).
  bool vivo() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return true;
    pid_ = -1;
    return false;
  }
  pid_t pid() const { return pid_; }
  std::string salida() const { return leer(salida_); }
  std::string errores() const { return leer(salida_ + ".err"); }
  // Espera a que la salida (o la de errores) tenga `texto`.
  bool esperar_linea(const std::string& texto, std::chrono::seconds plazo) const {
    return esperar_en(salida_, texto, plazo);
  }
  bool esperar_error(const std::string& texto, std::chrono::seconds plazo) const {
    return esperar_en(salida_ + ".err", texto, plazo);
  }

  static bool esperar_en(const std::string& archivo, const std::string& texto, std::chrono::seconds plazo) {
    const auto fin = std::chrono::steady_clock::now() + plazo;
    while (std::chrono::steady_clock::now() < fin) {
      if (leer(archivo).find(texto) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  static std::string leer(const std::string& archivo) {
    std::ifstream f(archivo);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  std::string salida_;
  pid_t pid_ = -1;
};

}  // namespace nexo::pruebas
