#include "identidad/bytes.hpp"

#include <fmt/format.h>

namespace tavro::identidad {

std::string forma_corta(std::span<const std::uint8_t> llave) {
  std::string r;
  for (std::size_t i = 0; i < 5 && i < llave.size(); ++i) r += fmt::format("{:02x}", llave[i]);
  return r;
}

}  // namespace tavro::identidad
