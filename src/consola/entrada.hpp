#pragma once
// El único lector de líneas de la entrada estándar del proceso. La frase de
// una llave y, después, las respuestas de aprobación de `invitar` salen del
// mismo búfer: con dos lectores el primero podría quedarse bytes del segundo.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace tavro::consola {

// Fuente de bytes sin búfer (la entrada estándar real o una de prueba).
class FuenteBytes {
 public:
  virtual ~FuenteBytes() = default;
  // Bytes leídos (0 = fin de la entrada) o el error.
  virtual Resultado<std::size_t> leer(std::span<std::uint8_t> destino) = 0;
};

class LectorLineas {
 public:
  explicit LectorLineas(FuenteBytes& fuente) : fuente_(fuente) {}
  // La siguiente línea, con su "\n" si lo tenía; vacío al final de la
  // entrada sin bytes pendientes. `capacidad` es la reserva inicial.
  // El búfer interno se borra a medida que se entregan bytes.
  Resultado<std::optional<Secreto>> siguiente(std::size_t capacidad = 256);

 private:
  FuenteBytes& fuente_;
  Secreto pendiente_{4096};
  std::size_t inicio_ = 0, fin_ = 0;
};

// El lector de la entrada estándar del proceso (se crea la primera vez).
LectorLineas& lector_stdin();
// La fuente de la entrada estándar real, sin búfer.
FuenteBytes& fuente_stdin();
// Si la entrada estándar es una consola donde alguien teclea (no un archivo
// ni una tubería).
bool entrada_es_terminal();

}  // namespace tavro::consola
