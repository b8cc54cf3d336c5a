/*
 * Runs work on named threads, either waiting for its result or leaving it detached.
 */
#include "tavro_windows/hilo.hpp"

#include <optional>
#include <system_error>
#include <thread>

namespace tavro::windows {

Hecho en_hilo(std::string nombre, std::function<Hecho()> trabajo, std::string si_no_hay_resultado) {
  // Stays empty if trabajo throws; the join below finishes the thread before this local is read or
  // destroyed.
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

Hecho hilo_suelto(std::string nombre, std::function<void()> cuerpo) {
  try {
    // The detached thread outlives this call, so it owns its name and body instead of referring to
    // the parameters.
    std::thread([nombre = std::move(nombre), cuerpo = std::move(cuerpo)] {
      nombrar_hilo_actual(nombre);
      cuerpo();
    }).detach();
    return {};
  } catch (const std::system_error& e) {
    return Error::sistema(e.code().message(), Categoria::otra, e.code().value());
  }
}

}  // namespace tavro::windows
