// Las líneas del bloque: quién sale, con qué direcciones, en qué orden.

#include <gtest/gtest.h>

#include <algorithm>

#include "nombres/lineas.hpp"
#include "nombres/pruebas/red_de_nombres.hpp"

namespace tavro::nombres {
namespace {

using namespace prueba;

class Lineas : public ::testing::Test, public RedDeNombres {};

TEST_F(Lineas, MiembrosYRecursosSegunLaIpv4DeEsteEquipo) {
  auto con_ipv4 = std::vector<std::string>{
      "10.8.0.10\tpc.casa.internal\n",
      "10.8.0.70\timpresora7.casa.internal\n",
      v6(nas) + "\tnas.casa.internal\n",
      v6(pc) + "\tpc.casa.internal\n",
  };
  std::sort(con_ipv4.begin() + 2, con_ipv4.end());
  EXPECT_EQ(lineas_de_nombres(estado, T, true), con_ipv4);
  // Sin IPv4 en la interfaz: solo las IPv6, y ningún recurso.
  EXPECT_EQ(lineas_de_nombres(estado, T, false), std::vector<std::string>(con_ipv4.begin() + 2, con_ipv4.end()));
}

TEST_F(Lineas, UnNombreRepetidoSaleUnaVezYSinDocumentoNoHayNada) {
  // Un segundo «nas», firmado después: la tabla de nombres se queda con el primero.
  const auto otro = llaves(12);
  miembro(otro, "nas", ip(10, 8, 0, 12), 5);
  const auto l = lineas_de_nombres(estado, T, true);
  EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& x) { return x.ends_with("\tnas.casa.internal\n"); }), 1);
  EXPECT_EQ(std::count(l.begin(), l.end(), v6(nas) + "\tnas.casa.internal\n"), 1);
  EXPECT_TRUE(lineas_de_nombres(red.vacio(), T, true).empty());
  EXPECT_EQ(bloque_de_nombres({}), "");
  EXPECT_EQ(bloque_de_nombres({"a\n"}), bloque({"a\n"}));
}

}  // namespace
}  // namespace tavro::nombres

#include "nombres/resolved.hpp"

namespace tavro::nombres {
namespace {

TEST(Resolved, OrdenesDeLaReglaEnLaInterfaz) {
  const auto servidor = *DireccionIp::de_texto("fd12:3456:789a::53");
  using V = std::vector<std::string>;
  EXPECT_EQ(ordenes_de_resolved("tavro0", "casa.internal", servidor),
            (std::vector<V>{{"resolvectl", "dns", "tavro0", "fd12:3456:789a::53"},
                            {"resolvectl", "domain", "tavro0", "~casa.internal"}}));
  EXPECT_EQ(orden_de_revertir("tavro0"), (V{"resolvectl", "revert", "tavro0"}));
}

}  // namespace
}  // namespace tavro::nombres
