/*
 * Checks which remote ports the network process may reach and how the filters that enforce this
 * are put in place. The port list comes from the relay addresses, and `LimiteDeSalidas` applies
 * such a list to `ModeloWfp`, a model that classifies packets itself. The tests of the limit then
 * look at verdicts, filters and open sessions, also after repeated and failed calls.
 */
#include <gtest/gtest.h>

#include "tavro_windows/wfp_modelo.hpp"
#include "windows/sandbox/salidas.hpp"

namespace tavro::sandbox {
namespace {

using windows::CapaWfp;
using windows::ModeloWfp;
using windows::Veredicto;

TEST(PuertosPermitidos, DeLosRelaysPropios) {
  struct Caso {
    std::vector<std::string> relays;
    std::vector<std::uint16_t> puertos;
  };
  const Caso casos[] = {
      {{}, {53, 80, 443}},
      {{"https://r.ejemplo:8443", "http://s.ejemplo"}, {53, 80, 443, 8443}},
      {{"https://r.ejemplo"}, {53, 80, 443}},
      {{"quic://r.ejemplo"}, {53, 80, 443}},
      {{"ftp://r.ejemplo", "wss://[fd00::1]:9443/ruta", "ws://r.ejemplo:53"}, {21, 53, 80, 443, 9443}},
  };
  for (const auto& c : casos) EXPECT_EQ(puertos_permitidos(c.relays), c.puertos);
}

windows::PaqueteModelo tcp(const windows::Sid& paquete, std::uint16_t puerto, CapaWfp capa = CapaWfp::SalidaV4) {
  windows::PaqueteModelo p;
  p.capa = capa;
  p.remota = capa == CapaWfp::SalidaV4 ? DireccionIp::v4(192, 0, 2, 1) : *DireccionIp::de_texto("2001:db8::1");
  p.protocolo = 6;
  p.puerto_remoto = puerto;
  p.paquete = paquete;
  return p;
}

class Limite : public ::testing::Test {
 protected:
  ModeloWfp modelo_;
  LimiteDeSalidas limite_;
  windows::Sid paquete_ = windows::sid_de_usuario_unix(65530);
  windows::Sid otro_ = windows::sid_de_usuario_unix(1000);
};

TEST_F(Limite, SoloTcpAlosPuertosPermitidos) {
  ASSERT_TRUE(limite_.aplicar(modelo_, paquete_, {53, 80, 443, 8443}).ok());
  // Four filters for four ports here, and also four for three ports further down: the count does
  // not follow the number of ports.
  EXPECT_EQ(modelo_.filtros().size(), 4u);
  for (const auto capa : {CapaWfp::SalidaV4, CapaWfp::SalidaV6}) {
    EXPECT_EQ(modelo_.clasificar(tcp(paquete_, 443, capa)).veredicto, Veredicto::permitir);
    EXPECT_EQ(modelo_.clasificar(tcp(paquete_, 8443, capa)).veredicto, Veredicto::permitir);
    EXPECT_EQ(modelo_.clasificar(tcp(paquete_, 8080, capa)).veredicto, Veredicto::bloquear);
    // Otro programa y otro protocolo, sin tocar.
    EXPECT_EQ(modelo_.clasificar(tcp(otro_, 8080, capa)).veredicto, Veredicto::sin_coincidencia);
    auto udp = tcp(paquete_, 5353, capa);
    // 17 is UDP, where `tcp` had set 6. No filter matches it, so this limit neither permits nor
    // blocks it.
    udp.protocolo = 17;
    EXPECT_EQ(modelo_.clasificar(udp).veredicto, Veredicto::sin_coincidencia);
  }
}

TEST_F(Limite, LosMismosPuertosNoTocanNadaYOtrosLosReemplazanEnUnaTransaccion) {
  ASSERT_TRUE(limite_.aplicar(modelo_, paquete_, {53, 80, 443}).ok());
  const auto antes = limite_.filtros();
  // Si el relanzamiento tocara la plataforma, esto lo haría fallar.
  modelo_.inyectar_fallo(ModeloWfp::Operacion::empezar, 1);
  ASSERT_TRUE(limite_.aplicar(modelo_, paquete_, {53, 80, 443}).ok());
  EXPECT_EQ(limite_.filtros(), antes);

  // A fresh model, because the fault armed in `modelo_` would make the replacement fail.
  ModeloWfp otro;
  LimiteDeSalidas limite;
  ASSERT_TRUE(limite.aplicar(otro, paquete_, {53, 80, 443}).ok());
  const auto viejos = limite.filtros();
  ASSERT_TRUE(limite.aplicar(otro, paquete_, {53, 80, 443, 9443}).ok());
  const auto nuevos = limite.filtros();
  ASSERT_TRUE(viejos && nuevos);
  EXPECT_NE(*viejos, *nuevos);
  // Four and not eight: the old filters went when the new ones came in.
  EXPECT_EQ(otro.filtros().size(), 4u);
  EXPECT_EQ(otro.sesiones_abiertas(), 1u);
  EXPECT_EQ(otro.clasificar(tcp(paquete_, 9443)).veredicto, Veredicto::permitir);
}

TEST_F(Limite, UnFalloCierraLaSesionYNoDejaNingunFiltro) {
  modelo_.inyectar_fallo(ModeloWfp::Operacion::anadir, 3);
  auto r = limite_.aplicar(modelo_, paquete_, {53, 80, 443});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().externo().texto, "no se pudieron limitar las salidas del proceso de red");
  EXPECT_EQ(modelo_.sesiones_abiertas(), 0u);
  EXPECT_TRUE(modelo_.filtros().empty());
  // If the failed attempt were remembered, the next call with the same ports would take them as
  // applied and add nothing.
  EXPECT_FALSE(limite_.filtros().has_value());
  // El siguiente lanzamiento vuelve a empezar de cero.
  ASSERT_TRUE(limite_.aplicar(modelo_, paquete_, {53, 80, 443}).ok());
  EXPECT_EQ(modelo_.filtros().size(), 4u);
}

}  // namespace
}  // namespace tavro::sandbox
