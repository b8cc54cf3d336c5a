/*
 * Checks which local routes conflict with an address range, using hand-made tables, and also
 * checks the debug text and that the system table can be read.
 */
#include <gtest/gtest.h>

#include "windows/sistema/rutas.hpp"

namespace tavro::sistema {
namespace {

constexpr std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

FilaDeRuta fila(std::string interfaz, std::uint32_t destino, std::uint8_t prefijo) {
  return FilaDeRuta{true, destino, prefijo, std::move(interfaz)};
}

TEST(Rutas, LasQueChocanConUnRango) {
  const std::vector<FilaDeRuta> tabla = {
      fila("eth0", ip(10, 0, 0, 0), 8),
      fila("eth1", ip(10, 2, 0, 0), 16),
      fila("eth1", ip(10, 1, 0, 0), 24),
      fila("eth0", ip(10, 1, 2, 0), 24),   // la cubre 10.0.0.0/8 de eth0
      fila("tavro0", ip(10, 1, 0, 0), 16),  // la interfaz propia
      fila("lo", ip(127, 0, 0, 0), 8),
      fila("eth0", 0, 0),                   // la ruta por omisión
      fila("eth1", ip(224, 0, 0, 0), 4),
      fila("eth1", ip(255, 255, 255, 255), 32),
      FilaDeRuta{true, ip(10, 1, 0, 0), 16, std::nullopt},  // sin alias
      FilaDeRuta{false, ip(10, 1, 0, 0), 16, "eth2"},        // no es IPv4
  };
  // Each pair is compared over the shorter prefix. The /8 of eth0 agrees in 8 bits and the /24 of
  // eth1 in 16, while the /16 of eth1 differs in its second octet.
  const auto chocan = rutas_que_chocan(tabla, ip(10, 1, 0, 7), 16, "tavro0");
  const std::vector<Ruta> esperadas = {{"eth0", ip(10, 0, 0, 0), 8}, {"eth1", ip(10, 1, 0, 0), 24}};
  EXPECT_EQ(chocan, esperadas);
}

TEST(Rutas, UnPrefijoCeroChocaConTodo) {
  const std::vector<FilaDeRuta> tabla = {fila("eth0", ip(192, 168, 1, 0), 24), fila("eth1", ip(172, 16, 0, 0), 12)};
  // With prefix 0 the shorter length is 0, so no bits are compared and both routes conflict. With
  // 16, they are compared over 16 and 12 bits and neither matches.
  EXPECT_EQ(rutas_que_chocan(tabla, ip(10, 1, 0, 0), 0, "tavro0").size(), 2u);
  EXPECT_TRUE(rutas_que_chocan(tabla, ip(10, 1, 0, 0), 16, "tavro0").empty());
}

TEST(Rutas, FormaDeDepuracion) {
  EXPECT_EQ(forma_de_depuracion(Ruta{"eth0", ip(10, 0, 0, 0), 8}), "Ruta { interfaz: \"eth0\", red: 10.0.0.0, prefijo: 8 }");
}

// Only success is asserted, because the rows depend on the machine running the test.
TEST(Rutas, LaTablaDelSistemaSeLee) {
  auto t = leer_tabla_ipv4();
  ASSERT_TRUE(t.ok()) << t.error().texto();
}

}  // namespace
}  // namespace tavro::sistema
