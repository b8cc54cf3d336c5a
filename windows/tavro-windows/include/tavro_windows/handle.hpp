#pragma once
// `Handle`: un recurso del sistema con un solo dueño (un HANDLE de Windows o
// un descriptor de archivo de Linux) que se cierra con su valor.

#include <cstdint>
#include <utility>

namespace tavro::windows {

class Handle {
 public:
  static constexpr std::intptr_t INVALIDO = -1;

  Handle() = default;
  explicit Handle(std::intptr_t valor) : valor_(valor) {}
#if defined(_WIN32)
  explicit Handle(void* h) : valor_(reinterpret_cast<std::intptr_t>(h)) {}
  void* win() const { return reinterpret_cast<void*>(valor_); }
#else
  int fd() const { return static_cast<int>(valor_); }
#endif
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& otro) noexcept : valor_(std::exchange(otro.valor_, INVALIDO)) {}
  Handle& operator=(Handle&& otro) noexcept {
    if (this != &otro) {
      cerrar();
      valor_ = std::exchange(otro.valor_, INVALIDO);
    }
    return *this;
  }
  ~Handle() { cerrar(); }

#if defined(_WIN32)
  bool valido() const { return valor_ != INVALIDO && valor_ != 0; }
#else
  bool valido() const { return valor_ >= 0; }
#endif
  std::intptr_t valor() const { return valor_; }
  // Deja de ser su dueño y lo entrega.
  std::intptr_t soltar() { return std::exchange(valor_, INVALIDO); }
  void cerrar() noexcept;

 private:
  std::intptr_t valor_ = INVALIDO;
};

}  // namespace tavro::windows
