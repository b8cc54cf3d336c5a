// La comparación del secreto de una invitación: iguales solo los mismos
// bytes, sea cual sea el largo de lo que llegue.

#include <gtest/gtest.h>

#include <vector>

#include "tunel/invitacion/protocolo.hpp"

namespace tavro::invitacion {
namespace {

TEST(Secreto, SoloLosMismosBytesSonElMismo) {
  using B = std::vector<std::uint8_t>;
  const B secreto{0x10, 0x20, 0x30, 0x40};
  const struct {
    B recibido;
    bool igual;
  } casos[] = {
      {{0x10, 0x20, 0x30, 0x40}, true},
      {{0x10, 0x20, 0x30, 0x41}, false},
      {{0x11, 0x20, 0x30, 0x40}, false},
      {{0x10, 0x20, 0x30}, false},             // un prefijo
      {{0x10, 0x20, 0x30, 0x40, 0x00}, false}, // con un byte de más
      {{}, false},
  };
  for (const auto& c : casos) EXPECT_EQ(mismo_secreto(c.recibido, secreto), c.igual) << c.recibido.size();
  EXPECT_TRUE(mismo_secreto(B{}, B{}));
}

}  // namespace
}  // namespace tavro::invitacion
