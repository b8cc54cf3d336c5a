#pragma once
// El programa entero en marcha mientras la prueba habla con él: su salida
// estándar y la de errores se van juntando en un hilo, la entrada se escribe
// cuando la prueba quiere y, si se pide, corre dentro de un espacio de red.
// `invitar` dura lo que su invitación: la prueba lee el código y contesta
// las preguntas mientras sigue viva.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tavro_pruebas/ejecucion_linux.hpp"

namespace tavro::ordenes::prueba {

class ProcesoVivo {
 public:
  // `espacio`: el nombre de un espacio de /run/netns, o vacío.
  ProcesoVivo(const std::vector<std::string>& argumentos, const std::vector<std::string>& entorno,
              const std::string& carpeta, const std::string& espacio = {}) {
    int salida[2], errores[2], entrada[2];
    if (::pipe2(salida, O_CLOEXEC) != 0 || ::pipe2(errores, O_CLOEXEC) != 0 || ::pipe2(entrada, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!espacio.empty()) {
        const int fd = ::open(("/run/netns/" + espacio).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(125);
      }
      ::dup2(entrada[0], 0);
      ::dup2(salida[1], 1);
      ::dup2(errores[1], 2);
      for (const auto& e : entorno) ::putenv(const_cast<char*>(e.c_str()));
      if (!carpeta.empty() && ::chdir(carpeta.c_str()) != 0) ::_exit(126);
      std::vector<char*> argv{const_cast<char*>(TAVRO_EJECUTABLE)};
      for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(TAVRO_EJECUTABLE, argv.data());
      ::_exit(127);
    }
    ::close(salida[1]);
    ::close(errores[1]);
    ::close(entrada[0]);
    entrada_ = entrada[1];
    lector_ = std::thread([this, s = salida[0], e = errores[0]] { leer(s, e); });
  }
  ~ProcesoVivo() {
    if (pid_ > 0 && !estado_) matar();
    cerrar_entrada();
    if (lector_.joinable()) lector_.join();
  }
  ProcesoVivo(const ProcesoVivo&) = delete;
  ProcesoVivo& operator=(const ProcesoVivo&) = delete;

  void escribir(const std::string& texto) {
    if (entrada_ >= 0) (void)!::write(entrada_, texto.data(), texto.size());
  }
  void cerrar_entrada() {
    if (entrada_ >= 0) ::close(entrada_);
    entrada_ = -1;
  }

  // Espera a que la salida (o la de errores) contenga `texto`; false si el
  // proceso terminó antes o pasó el tope de seguridad, que solo evita que una
  // prueba rota se quede colgada.
  bool esperar_salida(const std::string& texto) { return esperar_en(salida_, texto); }
  bool esperar_errores(const std::string& texto) { return esperar_en(errores_, texto); }

  // Espera a que `cumple(salida)` (o `cumple(errores)`) sea cierto, con el
  // mismo tope.
  template <class P>
  bool esperar_que(P cumple) {
    return esperar_que_en(salida_, cumple);
  }
  template <class P>
  bool esperar_que_errores(P cumple) {
    return esperar_que_en(errores_, cumple);
  }

  std::string salida() {
    std::lock_guard g(m_);
    return salida_;
  }
  std::string errores() {
    std::lock_guard g(m_);
    return errores_;
  }

  // El estado de salida cuando termina (-1 si lo mató una señal).
  int esperar_fin() {
    if (estado_) return *estado_;
    int w = 0;
    ::waitpid(pid_, &w, 0);
    estado_ = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    if (lector_.joinable()) lector_.join();
    return *estado_;
  }
  void matar() {
    ::kill(pid_, SIGKILL);
    (void)esperar_fin();
  }

 private:
  template <class P>
  bool esperar_que_en(std::string& donde, P cumple) {
    std::unique_lock g(m_);
    return cambio_.wait_for(g, std::chrono::seconds(120), [&] { return cumple(donde) || cerrado_; }) && cumple(donde);
  }
  bool esperar_en(std::string& donde, const std::string& texto) {
    std::unique_lock g(m_);
    return cambio_.wait_for(g, std::chrono::seconds(120),
                            [&] { return donde.find(texto) != std::string::npos || cerrado_; }) &&
           donde.find(texto) != std::string::npos;
  }

  void leer(int s, int e) {
    // Sin límite: el proceso vive lo que la prueba quiera, y `matar` lo acaba.
    (void)pruebas::leer_salidas(s, e, std::chrono::steady_clock::time_point::max(),
                                [this](bool de_salida, std::string_view trozo) {
                                  std::lock_guard g(m_);
                                  (de_salida ? salida_ : errores_).append(trozo);
                                  cambio_.notify_all();
                                });
    std::lock_guard g(m_);
    cerrado_ = true;
    cambio_.notify_all();
  }

  pid_t pid_ = -1;
  int entrada_ = -1;
  std::optional<int> estado_;
  std::thread lector_;
  std::mutex m_;
  std::condition_variable cambio_;
  std::string salida_, errores_;
  bool cerrado_ = false;
};

}  // namespace tavro::ordenes::prueba
