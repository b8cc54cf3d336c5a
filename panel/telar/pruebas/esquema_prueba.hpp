#pragma once
// Un sistema de prueba cuyo esquema de color cambia la prueba: en Linux un
// bus de sesión propio con el portal de prueba; en Windows la clave de
// personalización del usuario (bajo Wine, la del prefijo de las pruebas),
// que se deja como estaba al terminar.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "telar/esquema_sistema.hpp"

namespace telar::prueba {

class SistemaDePrueba {
 public:
  virtual ~SistemaDePrueba() = default;
  virtual OrigenEsquema origen() const = 0;
  // Cambia el esquema como lo cambiaría quien usa la máquina.
  virtual void poner(EsquemaColor e) = 0;
};

// Nulo, con el motivo en `por_que`, si aquí no se puede.
std::unique_ptr<SistemaDePrueba> sistema_de_prueba(EsquemaColor inicial, std::string& por_que);

// Lo que va llegando de un seguidor, para esperarlo con un tope.
class Llegadas {
 public:
  void dar(EsquemaColor e) {
    {
      std::lock_guard g(cerrojo_);
      vistos_.push_back(e);
    }
    hay_.notify_all();
  }
  // Espera a que hayan llegado `n` en total; devuelve el último.
  std::optional<EsquemaColor> esperar(std::size_t n, std::chrono::seconds tope = std::chrono::seconds(60)) {
    std::unique_lock g(cerrojo_);
    if (!hay_.wait_for(g, tope, [&] { return vistos_.size() >= n; })) return std::nullopt;
    return vistos_[n - 1];
  }
  std::vector<EsquemaColor> vistos() {
    std::lock_guard g(cerrojo_);
    return vistos_;
  }

 private:
  std::mutex cerrojo_;
  std::condition_variable hay_;
  std::vector<EsquemaColor> vistos_;
};

}  // namespace telar::prueba
