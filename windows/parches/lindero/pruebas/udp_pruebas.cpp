#include <gtest/gtest.h>

#include "lindero/udp.hpp"

namespace lindero {
namespace {

TEST(SocketUdp, PuertoCeroDaUnPuertoLibreYElPuertoOcupadoSeRechaza) {
  for (auto familia : {Familia::ipv4, Familia::ipv6}) {
    auto s = SocketUdp::abrir(familia, 0);
    if (!s && familia == Familia::ipv6) GTEST_SKIP() << "sin IPv6: " << s.error().texto();
    ASSERT_TRUE(s.ok()) << s.error().texto();
    auto puerto = s->puerto_local();
    ASSERT_TRUE(puerto.ok());
    EXPECT_NE(*puerto, 0);
    // El mismo puerto, ya ocupado, no se puede volver a asociar.
    auto otro = SocketUdp::abrir(familia, *puerto);
    ASSERT_FALSE(otro.ok());
    EXPECT_NE(otro.error().texto().find("no se pudo asociar el socket UDP"), std::string::npos);
  }
}

TEST(SocketUdp, AlMoverseSoloCierraElDueno) {
  auto s = SocketUdp::abrir(Familia::ipv4, 0);
  ASSERT_TRUE(s.ok());
  const auto puerto = *s->puerto_local();
  {
    SocketUdp movido = std::move(*s);
    EXPECT_EQ(*movido.puerto_local(), puerto);
  }
  // Cerrado al salir del ámbito: el puerto vuelve a estar libre.
  EXPECT_TRUE(SocketUdp::abrir(Familia::ipv4, puerto).ok());
}

}  // namespace
}  // namespace lindero
