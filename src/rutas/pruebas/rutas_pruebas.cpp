// Qué rutas del equipo chocan con un rango.

#include <gtest/gtest.h>

#include "rutas/rutas.hpp"

namespace tavro::rutas {
namespace {

constexpr std::uint32_t ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return (std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d;
}

std::vector<std::string> descritas(const std::vector<Ruta>& rutas) {
  std::vector<std::string> r;
  for (const auto& x : rutas) r.push_back(x.depuracion());
  return r;
}

TEST(RutasQueChocan, SolapeConElRangoPedido) {
  // Cada ruta en una interfaz propia, para que ninguna cubra a otra.
  const std::vector<Ruta> tabla{{"a", ip(10, 0, 0, 0), 8}, {"b", ip(10, 2, 0, 0), 16}, {"c", ip(10, 1, 0, 0), 24}};
  EXPECT_EQ(descritas(rutas_que_chocan(tabla, ip(10, 1, 0, 7), 16, "tavro0")),
            (std::vector<std::string>{"Ruta { interfaz: \"a\", red: 10.0.0.0, prefijo: 8 }",
                                      "Ruta { interfaz: \"c\", red: 10.1.0.0, prefijo: 24 }"}));
}

TEST(RutasQueChocan, UnaRutaCubiertaPorOtraDeSuInterfazNoSaleSola) {
  const std::vector<Ruta> tabla{{"eth0", ip(10, 1, 2, 0), 24}, {"eth0", ip(10, 0, 0, 0), 8},
                                {"eth1", ip(10, 1, 2, 0), 24}};
  EXPECT_EQ(descritas(rutas_que_chocan(tabla, ip(10, 1, 2, 0), 24, "tavro0")),
            (std::vector<std::string>{"Ruta { interfaz: \"eth0\", red: 10.0.0.0, prefijo: 8 }",
                                      "Ruta { interfaz: \"eth1\", red: 10.1.2.0, prefijo: 24 }"}));
}

TEST(RutasQueChocan, LasQueNoCuentanNuncaChocan) {
  const std::vector<Ruta> tabla{{"tavro0", ip(100, 64, 1, 0), 24}, {"lo", ip(127, 0, 0, 0), 8},
                                {"eth0", 0, 0},                    {"eth0", ip(224, 0, 0, 0), 4},
                                {"eth0", ip(255, 255, 255, 255), 32}};
  // Con prefijo 0 cualquier ruta que cuente chocaría: no queda ninguna.
  EXPECT_TRUE(rutas_que_chocan(tabla, ip(100, 64, 1, 0), 0, "tavro0").empty());
  const std::vector<Ruta> otra{{"eth0", ip(192, 168, 1, 0), 24}};
  EXPECT_EQ(rutas_que_chocan(otra, ip(100, 64, 1, 0), 0, "tavro0").size(), 1u);
}

#if !defined(_WIN32)
TEST(RutasDelSistema, LaTablaSeLeeYSusDireccionesVanEnOrdenDeRed) {
  const auto tabla = detalle::tabla_del_sistema();
  ASSERT_TRUE(tabla.ok()) << tabla.error().texto();
  // Toda ruta que no es la por omisión tiene su red alineada a su prefijo:
  // leída con los bytes al revés casi nunca lo estaría.
  for (const auto& r : *tabla) {
    if (r.prefijo == 0 || r.prefijo >= 32) continue;
    EXPECT_EQ(r.red & ~(~std::uint32_t{0} << (32 - r.prefijo)), 0u) << r.depuracion();
  }
}
#endif

}  // namespace
}  // namespace tavro::rutas
