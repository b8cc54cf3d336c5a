#include <gtest/gtest.h>

#include "motor_prueba.hpp"
#include "pincel/compositor.hpp"

namespace pincel {
namespace {

// Sin conexión con X la ventana no da búfer de presentación: la superficie
// no se puede crear y el panel no puede mostrar la ventana.
TEST(VentanaMuerte, SinPantallaNoHaySuperficie) {
  prueba::MotorPrueba motor;
  auto c = compositor::crear({}, std::nullopt, motor);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ((*c)->nombre(), "pincel-software");
  EXPECT_DEATH((*c)->crear_superficie({nullptr, 0}, 10, 10), "Create window buffer");
}

}  // namespace
}  // namespace pincel
