#include "panel/secreto.hpp"

#include "tavro/secreto.hpp"

namespace panel {

void borrar_texto(std::string& s) noexcept {
  // La reserva entera: lo que quedó tras el final de un texto más largo de
  // antes también es secreto. `resize` hasta la capacidad no reserva de nuevo.
  s.resize(s.capacity());
  ::tavro::borrar_memoria(s.data(), s.size());
  s.clear();
}

void borrar_textos(std::vector<std::string>& v) noexcept {
  for (auto& s : v) borrar_texto(s);
  v.clear();
}

}  // namespace panel
