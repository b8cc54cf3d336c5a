#pragma once
// Los secretos del panel (la frase, su línea) se borran con ceros sobre todo
// su búfer, lo usado y lo reservado de más, antes de soltar la memoria.

#include <optional>
#include <string>

#include "tavro/secreto.hpp"

namespace panel::tavro {

inline void borrar_entero(std::string& s) noexcept {
  s.resize(s.capacity());
  ::tavro::borrar_memoria(s.data(), s.size());
  s.clear();
  s.shrink_to_fit();
}

inline void borrar_entero(std::optional<std::string>& s) noexcept {
  if (s) borrar_entero(*s);
  s.reset();
}

// Borra al salir del ámbito, por cualquier camino.
struct BorrarAlSalir {
  std::optional<std::string>& secreto;
  ~BorrarAlSalir() { borrar_entero(secreto); }
};

}  // namespace panel::tavro
