#include "tavro/secreto.hpp"

#include <algorithm>

namespace tavro {

void borrar_memoria(void* datos, std::size_t largo) noexcept {
  if (datos == nullptr || largo == 0) return;
  volatile auto* p = static_cast<volatile std::uint8_t*>(datos);
  for (std::size_t i = 0; i < largo; ++i) p[i] = 0;
  // La barrera impide que el compilador dé por muertas las escrituras.
  asm volatile("" : : "r"(datos) : "memory");
}

void Secreto::redimensionar(std::size_t largo) {
  std::vector<std::uint8_t> nuevo(largo, 0);
  std::copy_n(datos_.begin(), std::min(largo, datos_.size()), nuevo.begin());
  limpiar();
  datos_ = std::move(nuevo);
}

}  // namespace tavro
