// Los ajustes que no pueden dar una interfaz se rechazan antes de tocar el
// sistema, con un error que dice qué está mal.

#include <gtest/gtest.h>

#include "tunel/interfaz/ajustes.hpp"

namespace tavro::interfaz {
namespace {

// A valid baseline from which the tests change one thing at a time, so a rejection can only come
// from that change. IPv4 must be filled in here because two of the failing cases write through
// a.ipv4-> without checking it.
AjustesInterfaz buenos() {
  AjustesInterfaz a;
  a.nombre = "tavro0";
  a.mtu = 1280;
  a.ipv6 = {*DireccionIp::de_texto("fd11:2233:4455:6677::1"), 48};
  a.ipv4 = DireccionConPrefijo{DireccionIp::v4(10, 200, 3, 4), 16};
  return a;
}

TEST(AjustesDeLaInterfaz, LosDeUnEquipoValen) {
  // Both limits are inclusive, so they are tried together with two sizes between them.
  for (std::uint32_t mtu : {MTU_MINIMA, 1500u, 9000u, MTU_MAXIMA}) {
    auto a = buenos();
    a.mtu = mtu;
    EXPECT_TRUE(validar_ajustes(a).ok()) << mtu;
  }
  auto sin_ipv4 = buenos();
  // IPv4 is optional: an interface with only its IPv6 address has to pass.
  sin_ipv4.ipv4.reset();
  EXPECT_TRUE(validar_ajustes(sin_ipv4).ok());
}

TEST(AjustesDeLaInterfaz, LosImposiblesDicenQueFalla) {
  struct Caso {
    const char* que;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*cambiar)(AjustesInterfaz&);
    const char* texto;
  };
  const Caso casos[] = {
      {"sin nombre", [](AjustesInterfaz& a) { a.nombre.clear(); }, "la interfaz necesita un nombre"},
      {"MTU baja", [](AjustesInterfaz& a) { a.mtu = 1279; }, "MTU 1279 fuera de 1280 a 65535"},
      {"MTU alta", [](AjustesInterfaz& a) { a.mtu = 65536; }, "MTU 65536 fuera de 1280 a 65535"},
      {"IPv6 que es IPv4", [](AjustesInterfaz& a) { a.ipv6.direccion = DireccionIp::v4(10, 0, 0, 1); },
       "dirección IPv6 no válida: 10.0.0.1/48"},
      {"prefijo IPv6 de más", [](AjustesInterfaz& a) { a.ipv6.prefijo = 129; },
       "dirección IPv6 no válida: fd11:2233:4455:6677::1/129"},
      {"IPv4 que es IPv6", [](AjustesInterfaz& a) { a.ipv4->direccion = *DireccionIp::de_texto("fd00::1"); },
       "dirección IPv4 no válida: fd00::1/16"},
      {"prefijo IPv4 de más", [](AjustesInterfaz& a) { a.ipv4->prefijo = 33; },
       "dirección IPv4 no válida: 10.200.3.4/33"},
  };
  for (const auto& c : casos) {
    // Start again from good settings, or one case's damage would leak into the next.
    auto a = buenos();
    c.cambiar(a);
    auto r = validar_ajustes(a);
    // ASSERT leaves the test here if the settings were accepted, before error() is read from a
    // result that has none.
    ASSERT_FALSE(r.ok()) << c.que;
    // The whole text is compared, so rewording a message in the validation means changing the
    // table too.
    EXPECT_EQ(r.error().texto(), c.texto) << c.que;
    EXPECT_EQ(r.error().categoria(), Categoria::entrada_invalida) << c.que;
  }
}

}  // namespace
}  // namespace tavro::interfaz
