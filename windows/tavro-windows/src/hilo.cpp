#include "tavro_windows/hilo.hpp"

#include <optional>
#include <thread>

namespace tavro::windows {

Hecho en_hilo(std::string nombre, std::function<Hecho()> trabajo, std::string si_no_hay_resultado) {
  std::optional<Hecho> resultado;
  std::thread hilo([&] {
    nombrar_hilo_actual(nombre);
    // Nada cruza el hilo como excepción: si el trabajo lanza, no hay resultado.
    try {
      resultado = trabajo();
    } catch (...) {
    }
  });
  hilo.join();
  if (!resultado) return Error::mensaje(std::move(si_no_hay_resultado));
  return std::move(*resultado);
}

}  // namespace tavro::windows
