#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "windows/sistema/rutas.hpp"

namespace tavro::sistema {
namespace {

constexpr std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

// En un espacio de red propio (se va con el proceso), pares veth con las
// rutas de cada caso, leídas del volcado de rtnetlink de verdad.
TEST(RutasDelEquipo, EnUnEspacioDeRedPropio) {
  if (::geteuid() != 0) GTEST_SKIP() << "crear interfaces pide root";
  ASSERT_EQ(::unshare(CLONE_NEWNET), 0);
  const char* ordenes =
      "ip link set lo up && "
      "ip link add d0 type veth peer name d0p && ip link set d0p up && ip link set d0 up && "
      "ip link add d1 type veth peer name d1p && ip link set d1p up && ip link set d1 up && "
      "ip link add tavro0 type veth peer name tavro0p && ip link set tavro0p up && ip link set tavro0 up && "
      "ip addr add 10.0.0.5/8 dev d0 && "
      "ip route add 10.1.2.0/24 dev d0 && "
      "ip route add 10.2.0.0/16 dev d1 && "
      "ip route add 10.1.0.0/24 dev d1 && "
      "ip route add 10.1.0.0/16 dev tavro0 && "
      "ip route add default dev d0";
  ASSERT_EQ(std::system(ordenes), 0);
  const auto chocan = rutas_ipv4_del_equipo(ip(10, 1, 0, 7), 16, "tavro0");
  // La /8 de d0 cubre su /24, su dirección y su difusión; d1 da la /24 que choca.
  const std::vector<Ruta> esperadas = {{"d0", ip(10, 0, 0, 0), 8}, {"d1", ip(10, 1, 0, 0), 24}};
  EXPECT_EQ(chocan, esperadas);
}

}  // namespace
}  // namespace tavro::sistema
