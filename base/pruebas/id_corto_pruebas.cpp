#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tavro/hex.hpp"
#include "tavro/id_corto.hpp"

namespace tavro {
namespace {

// Una sola forma: las 10 primeras cifras del id entero en hexadecimal. De
// las cinco copias que hubo, una (la de las llaves) aceptaba menos de 5
// bytes y daba todos los que hubiera; las demás solo ids de 32. Se queda la
// que no falla con un campo corto del cable.
TEST(IdCorto, LasDiezPrimerasCifrasDelIdEntero) {
  std::array<std::uint8_t, 32> id{};
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(0xa0 + i * 7);
  EXPECT_EQ(id_corto(id), a_hex(id).substr(0, 10));
  EXPECT_EQ(id_corto(id), "a0a7aeb5bc");
  EXPECT_EQ(id_corto(std::span(id).first(5)), "a0a7aeb5bc");
  const std::vector<std::uint8_t> corto{0x00, 0xff, 0x0f};
  EXPECT_EQ(id_corto(corto), "00ff0f");
  EXPECT_EQ(id_corto(std::span<const std::uint8_t>()), "");
}

}  // namespace
}  // namespace tavro
