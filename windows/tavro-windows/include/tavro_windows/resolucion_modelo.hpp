#pragma once
// El registro modelo de las pruebas de la regla de resolución.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tavro_windows/resolucion.hpp"

namespace tavro::windows {

// Un registro en memoria: los valores escritos por nombre.
class ModeloDeRegistro final : public ClaveRegistro {
 public:
  struct Valor {
    std::uint32_t tipo = 0;
    std::vector<std::uint8_t> datos;
  };
  Hecho poner_valor(const std::u16string& nombre, std::uint32_t tipo, std::span<const std::uint8_t> datos) override;
  // El próximo valor falla con este código de Win32 (0: ninguno).
  void fallar_con(std::uint32_t codigo) { fallo_ = codigo; }
  std::map<std::u16string, Valor> valores;

 private:
  std::uint32_t fallo_ = 0;
};

}  // namespace tavro::windows
