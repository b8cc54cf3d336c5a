/*
 * Assembles lines from a byte source through a buffer that outlives each call, so bytes read past
 * one newline serve the next line. Consumed bytes are wiped from that buffer as they are copied
 * out.
 */
#include "consola/entrada.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tavro::consola {

Resultado<std::optional<Secreto>> LectorLineas::siguiente(std::size_t capacidad) {
  Secreto linea(std::max<std::size_t>(capacidad, 1));
  std::size_t largo = 0;
  auto anadir = [&](const std::uint8_t* p, std::size_t n) {
    // Growth at least doubles the size, and the minimum of 1 set above keeps doubling effective.
    if (largo + n > linea.size()) linea.redimensionar(std::max(linea.size() * 2, largo + n));
    std::memcpy(linea.data() + largo, p, n);
    largo += n;
  };
  for (;;) {
    if (inicio_ < fin_) {
      const auto* base = pendiente_.data() + inicio_;
      const auto* nl = static_cast<const std::uint8_t*>(std::memchr(base, '\n', fin_ - inicio_));
      const std::size_t n = nl ? static_cast<std::size_t>(nl - base) + 1 : fin_ - inicio_;
      anadir(base, n);
      borrar_memoria(pendiente_.data() + inicio_, n);
      inicio_ += n;
      if (nl) break;
    }
    inicio_ = fin_ = 0;
    auto leidos = fuente_.leer(pendiente_.bytes());
    if (!leidos) return std::move(leidos).error();
    if (*leidos == 0) {
      if (largo == 0) return std::optional<Secreto>{};
      // At the end of input, a last line without a newline is still returned.
      break;
    }
    fin_ = *leidos;
  }
  linea.redimensionar(largo);
  return std::optional<Secreto>(std::move(linea));
}

LectorLineas& lector_stdin() {
  static LectorLineas lector(fuente_stdin());
  return lector;
}

}  // namespace tavro::consola
