// El reparto de las plazas de la API entre cuentas, sin sockets: el tope de
// cada cuenta, la plaza que solo toma un administrador y la devolución.

#include <gtest/gtest.h>

#include <vector>

#include "api/limites.hpp"
#include "api/plazas.hpp"

namespace tavro::api {
namespace {

TEST(Plazas, NingunaCuentaSeQuedaConTodasYLaUltimaEsDeUnAdministrador) {
  Plazas plazas(CONEXIONES_A_LA_VEZ, CONEXIONES_POR_CUENTA, RESERVADAS_A_ADMINISTRADORES);
  std::vector<Plaza> tomadas;
  // Una cuenta sola: cuatro, y ni una más aunque queden doce libres.
  for (int i = 0; i < 4; ++i) {
    auto p = plazas.intentar_tomar("S-1-22-1-1000", false);
    ASSERT_TRUE(p.has_value()) << i;
    tomadas.push_back(std::move(*p));
  }
  EXPECT_FALSE(plazas.intentar_tomar("S-1-22-1-1000", false).has_value());
  EXPECT_EQ(plazas.de("S-1-22-1-1000"), 4u);
  // Tres cuentas más llenan hasta dejar solo la reservada: 4 + 4 + 4 + 3.
  for (const char* cuenta : {"S-1-22-1-1001", "S-1-22-1-1002", "S-1-22-1-1003"})
    for (int i = 0; i < 4; ++i)
      if (auto p = plazas.intentar_tomar(cuenta, false)) tomadas.push_back(std::move(*p));
  EXPECT_EQ(plazas.ocupadas(), 15u);
  EXPECT_EQ(plazas.de("S-1-22-1-1003"), 3u);
  // La última: una cuenta nueva no la toma, un administrador sí; después, nadie.
  EXPECT_FALSE(plazas.intentar_tomar("S-1-22-1-1004", false).has_value());
  auto admin = plazas.intentar_tomar("S-1-22-1-0", true);
  ASSERT_TRUE(admin.has_value());
  EXPECT_FALSE(plazas.intentar_tomar("S-1-22-1-0", true).has_value());
  // Devolver una plaza la deja libre para su cuenta, no para la reservada.
  admin.reset();
  tomadas.erase(tomadas.begin());
  EXPECT_EQ(plazas.ocupadas(), 14u);
  EXPECT_EQ(plazas.de("S-1-22-1-1000"), 3u);
  auto otra = plazas.intentar_tomar("S-1-22-1-1000", false);
  ASSERT_TRUE(otra.has_value());
  EXPECT_FALSE(plazas.intentar_tomar("S-1-22-1-1004", false).has_value());
  // Con todo devuelto no queda rastro de ninguna cuenta.
  otra.reset();
  tomadas.clear();
  EXPECT_EQ(plazas.ocupadas(), 0u);
  EXPECT_EQ(plazas.de("S-1-22-1-1000"), 0u);
}

TEST(Plazas, UnAdministradorNoTieneTopePropio) {
  Plazas plazas(CONEXIONES_A_LA_VEZ, CONEXIONES_POR_CUENTA, RESERVADAS_A_ADMINISTRADORES);
  std::vector<Plaza> tomadas;
  while (auto p = plazas.intentar_tomar("S-1-22-1-0", true)) tomadas.push_back(std::move(*p));
  EXPECT_EQ(tomadas.size(), CONEXIONES_A_LA_VEZ);
  EXPECT_FALSE(plazas.intentar_tomar("S-1-22-1-1000", false).has_value());
  // Una plaza movida se devuelve una sola vez.
  Plaza movida = std::move(tomadas.back());
  tomadas.pop_back();
  movida = std::move(tomadas.back());
  tomadas.pop_back();
  EXPECT_EQ(plazas.ocupadas(), CONEXIONES_A_LA_VEZ - 1);
}

}  // namespace
}  // namespace tavro::api
