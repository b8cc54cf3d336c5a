// El estado y los avisos leídos del sistema de verdad (Linux; Windows, y
// Windows bajo Wine): el listado trae el bucle local y el vigilante se crea
// y termina limpio.

#include <algorithm>

#include "comun.hpp"
#include "lindero/netmon.hpp"
#include "tavro_pruebas/wine.hpp"

namespace lindero::pruebas {
namespace {

TEST(EstadoDelSistema, ElListadoTraeElBucleLocalConSusDirecciones) {
  const auto listado = interfaces::listar_interfaces();
  ASSERT_FALSE(listado.empty()) << "el listado de interfaces salió vacío";
  for (const auto& e : listado) {
    EXPECT_FALSE(e.nombre.empty());
    EXPECT_NE(e.index, 0u) << e.nombre;
  }
  interfaces::LectorSistema lector;
  const auto s = lector.leer();
  EXPECT_EQ(s.interfaces.size(), listado.size());
  const auto& bucle = s.local_addresses.loopback;
  EXPECT_NE(std::find(bucle.begin(), bucle.end(), asio::ip::make_address("127.0.0.1")), bucle.end());
  for (const auto& a : s.local_addresses.regular) EXPECT_FALSE(a.is_loopback()) << a.to_string();
}

TEST(VigilanteDelSistema, SeRegistraYSeAnulaAlSoltarlo) {
  Registros registros;
  auto rt = std::move(kit::crear_runtime().valor());
  auto m = netmon::crear(rt.ejecutor());
  if (!m && tavro::pruebas::version_de_wine())
    GTEST_SKIP() << "Wine " << *tavro::pruebas::version_de_wine()
                 << " no implementa los avisos de cambios de red (NotifyUnicastIpAddressChange o NotifyRouteChange2): "
                 << m.error().texto();
  ASSERT_TRUE(m.ok()) << m.error().texto();
  auto lector = m->estado();
  EXPECT_EQ(lector.version_vista(), 1u);
  ASSERT_TRUE(rt.bloquear(m->avisar_cambio()).ok());
  // Con el reloj de verdad y la máquina cargada, la relectura (a 250 ms) puede
  // tardar: se espera a verla, con un tope que solo evita colgarse.
  const auto hasta_ver = [&](Nivel nivel, const char* texto) {
    for (int i = 0; i < 400 && registros.contar(nivel, "lindero::netmon::actor", texto) == 0; ++i)
      (void)rt.bloquear(kit::dormir(25ms));
    return registros.contar(nivel, "lindero::netmon::actor", texto);
  };
  // Al menos la relectura pedida (otro cambio de la máquina a la vez sumaría otra).
  EXPECT_GE(hasta_ver(Nivel::traza, "potential change"), 1u);
  { auto fuera = std::move(m); }  // soltar el monitor termina el actor
  EXPECT_EQ(hasta_ver(Nivel::depuracion, "shutting down, actor receiver gone"), 1u);
}

}  // namespace
}  // namespace lindero::pruebas
