// El vigilante de verdad, con rtnetlink, en un espacio de red propio (root):
// cada cambio de direcciones, rutas o enlaces publica un solo estado tras el
// rebote, y un cambio que se deshace dentro de la ráfaga no publica nada.

#include <algorithm>
#include <functional>

#include "comun.hpp"
#include "lindero/netmon.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"

namespace lindero::pruebas {
namespace {

using tavro::pruebas::EspacioDeRed;

bool tiene(const interfaces::State& s, const char* ip) {
  const auto a = asio::ip::make_address(ip);
  return std::find(s.local_addresses.regular.begin(), s.local_addresses.regular.end(), a) !=
         s.local_addresses.regular.end();
}

bool arriba(const interfaces::State& s, const char* nombre) {
  const auto it = s.interfaces.find(nombre);
  return it != s.interfaces.end() && (it->second.flags & interfaces::ARRIBA);
}

TEST(VigilanteEnEspacioDeRed, CadaCambioPublicaUnSoloEstadoTrasElRebote) {
  EspacioDeRed ns("vigila");
  if (!ns.listo()) GTEST_SKIP() << "hacen falta root y espacios de red";
  // Sin el módulo dummy en todas partes: un par veth dentro del espacio.
  ASSERT_TRUE(ns.ip("link add d0 type veth peer name d1") && ns.ip("link set d0 up") && ns.ip("link set d1 up"));
  ASSERT_TRUE(ns.ip("link add va type veth peer name vb") && ns.ip("link set va up") && ns.ip("link set vb up"));
  struct Paso {
    const char* nombre;
    std::vector<std::string> ordenes;  // todas dentro de la misma ráfaga
    std::function<bool(const interfaces::State&)> comprobar;  // nada: no debe publicarse
  };
  const std::vector<Paso> pasos = {
      {"dirección IPv4 añadida", {"addr add 10.5.0.2/24 dev d0"}, [](const auto& s) { return tiene(s, "10.5.0.2") && s.have_v4; }},
      {"ruta por defecto", {"route add default via 10.5.0.1 dev d0"},
       [](const auto& s) { return s.default_route_interface == "d0"; }},
      {"la ruta por defecto pasa a otra interfaz",
       {"addr add 10.6.0.2/24 dev va", "route replace default via 10.6.0.1 dev va"},
       [](const auto& s) { return s.default_route_interface == "va" && tiene(s, "10.6.0.2"); }},
      {"una ruta que va y vuelve", {"route del default", "route add default via 10.6.0.1 dev va"}, nullptr},
      {"dirección IPv6 añadida", {"addr add 2001:db8:5::2/64 dev d0 nodad"},
       [](const auto& s) { return s.have_v6 && tiene(s, "2001:db8:5::2"); }},
      // Abajo, el núcleo quita además las rutas IPv4 de la interfaz.
      {"enlace abajo", {"link set va down"},
       [](const auto& s) { return !arriba(s, "va") && !tiene(s, "10.6.0.2") && !s.default_route_interface; }},
      {"enlace arriba", {"link set va up"}, [](const auto& s) { return arriba(s, "va") && tiene(s, "10.6.0.2"); }},
      {"dirección IPv6 quitada", {"addr del 2001:db8:5::2/64 dev d0"},
       [](const auto& s) { return !s.have_v6 && !tiene(s, "2001:db8:5::2"); }},
      {"dirección IPv4 quitada", {"addr del 10.5.0.2/24 dev d0"}, [](const auto& s) { return !tiene(s, "10.5.0.2"); }},
      {"un cambio que se deshace", {"addr add 10.7.0.2/24 dev d0", "addr del 10.7.0.2/24 dev d0"}, nullptr},
  };
  ns.en([&] {
    auto rt = std::move(kit::crear_runtime().valor());
    auto m = netmon::crear(rt.ejecutor());
    ASSERT_TRUE(m.ok()) << m.error().texto();
    auto lector = m->estado();
    for (const auto& p : pasos) {
      SCOPED_TRACE(p.nombre);
      const auto antes = lector.version_vista();
      for (const auto& o : p.ordenes) ASSERT_TRUE(ns.ip(o)) << o;
      if (p.comprobar) {
        auto nuevo = rt.bloquear(kit::con_plazo(10s, lector.cambio()));
        ASSERT_TRUE(nuevo && !nuevo->cancelada()) << "no se publicó nada";
        EXPECT_TRUE(p.comprobar(**nuevo));
      }
      // Pasado el rebote de sobra, nada más: una publicación por ráfaga, o ninguna.
      (void)rt.bloquear(kit::dormir(1s));
      EXPECT_FALSE(lector.intentar()) << "se publicó otra vez";
      EXPECT_EQ(lector.version_vista(), antes + (p.comprobar ? 1 : 0));
    }
  });
}

}  // namespace
}  // namespace lindero::pruebas
