// El descubrimiento en la red local con paquetes de verdad: cada equipo es un
// proceso propio (el vecino) en su espacio de red. A y B comparten un
// segmento (un puente en el espacio del router R); C está en otro segmento,
// detrás de R, que enruta entre los dos pero no reenvía el multicast de
// enlace. Todo espacio es de la prueba y se borra al terminar.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "proceso_en_espacio.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"

namespace nexo::pruebas {
namespace {

using tavro::pruebas::EspacioDeRed;
using tavro::pruebas::orden;

// Sin DAD las direcciones de enlace valen al momento: la prueba no espera
// a que el sistema termine de comprobarlas.
bool sin_dad(const EspacioDeRed& e) {
  return orden("ip netns exec " + e.nombre() + " sysctl -w net.ipv6.conf.all.accept_dad=0") &&
         orden("ip netns exec " + e.nombre() + " sysctl -w net.ipv6.conf.default.accept_dad=0");
}

class DosSegmentos : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!r.listo() || !a.listo() || !b.listo() || !c.listo()) GTEST_SKIP() << "hacen falta root y espacios de red";
    ASSERT_TRUE(sin_dad(r) && sin_dad(a) && sin_dad(b) && sin_dad(c));
    ASSERT_TRUE(r.ip("link add br0 type bridge mcast_snooping 0") && r.ip("link set br0 up") &&
                r.ip("addr add 10.61.0.254/24 dev br0"));
    ASSERT_TRUE(tavro::pruebas::unir_con_veth(a, "a0", r, "ra") && r.ip("link set ra master br0"));
    ASSERT_TRUE(tavro::pruebas::unir_con_veth(b, "b0", r, "rb") && r.ip("link set rb master br0"));
    ASSERT_TRUE(tavro::pruebas::unir_con_veth(c, "c0", r, "rc") && r.ip("addr add 10.62.0.254/24 dev rc"));
    ASSERT_TRUE(orden("ip netns exec " + r.nombre() + " sysctl -w net.ipv4.ip_forward=1"));
    ASSERT_TRUE(a.ip("addr add 10.61.0.1/24 dev a0") && a.ip("route add default via 10.61.0.254"));
    ASSERT_TRUE(b.ip("addr add 10.61.0.2/24 dev b0") && b.ip("route add default via 10.61.0.254"));
    ASSERT_TRUE(c.ip("addr add 10.62.0.1/24 dev c0") && c.ip("route add default via 10.62.0.254"));
  }

  // Lanza el que acepta y lee su id y su puerto IPv4.
  std::unique_ptr<ProcesoEnEspacio> aceptador(bool descubrimiento, std::string& id, std::string& puerto) {
    std::vector<std::string> args{"aceptar", "--sin-mapeo"};
    if (descubrimiento) args.push_back("--descubrimiento");
    auto p = std::make_unique<ProcesoEnEspacio>(a, NEXO_VECINO, args);
    id = p->linea_con("id ").value_or("");
    auto puertos = p->linea_con("puertos ").value_or("");
    puerto = puertos.substr(0, puertos.find(' '));
    return p;
  }

  // Llama desde `desde` y devuelve la línea de resultado.
  std::string llamar(const EspacioDeRed& desde, const std::string& id, bool descubrimiento, std::string pista = "") {
    std::vector<std::string> args{"llamar", id, "--sin-mapeo"};
    if (descubrimiento) args.push_back("--descubrimiento");
    if (!pista.empty()) args.insert(args.end(), {"--pista", pista});
    ProcesoEnEspacio p(desde, NEXO_VECINO, args);
    return p.linea().value_or("sin respuesta");
  }

  EspacioDeRed r{"vr"}, a{"va"}, b{"vb"}, c{"vc"};
};

// Sin descubrimiento en los dos lados, solo vale la pista; y encendido en uno
// solo tampoco encuentra: el que no escucha no oye anuncios, el que no se
// anuncia no contesta preguntas.
TEST_F(DosSegmentos, SinDescubrimientoEnAmbosLadosSoloLleganLasPistas) {
  struct Caso {
    const char* nombre;
    bool en_a, en_b, con_pista;
    bool conecta;
  };
  const std::vector<Caso> casos = {
      {"apagado en los dos, sin pista", false, false, false, false},
      {"apagado en los dos, con pista", false, false, true, true},
      {"solo el que acepta lo tiene", true, false, false, false},
      {"solo el que llama lo tiene", false, true, false, false},
  };
  for (const auto& caso : casos) {
    std::string id, puerto;
    auto aceptando = aceptador(caso.en_a, id, puerto);
    ASSERT_EQ(id.size(), 64u) << caso.nombre;
    const auto r = llamar(b, id, caso.en_b, caso.con_pista ? "10.61.0.1:" + puerto : "");
    if (caso.conecta) {
      EXPECT_EQ(r.rfind("conectada ", 0), 0u) << caso.nombre << ": " << r;
    } else {
      EXPECT_EQ(r.rfind("fallo no se conoce ninguna dirección", 0), 0u) << caso.nombre << ": " << r;
    }
  }
}

// Encendido en los dos y en el mismo segmento: B llama a A sin pista ni
// servidor y llega a una dirección de A. C, al otro lado del router, no lo
// encuentra, aunque con la pista sí llega (el camino existe; es el multicast
// de enlace lo que no sale del segmento).
TEST_F(DosSegmentos, ConDescubrimientoSeEncuentranEnElSegmentoYNoFueraDeEl) {
  std::string id, puerto;
  auto aceptando = aceptador(true, id, puerto);
  ASSERT_EQ(id.size(), 64u);

  const auto en_b = llamar(b, id, true);
  ASSERT_EQ(en_b.rfind("conectada ", 0), 0u) << en_b;
  const auto resto = en_b.substr(10);
  const auto ms = resto.substr(0, resto.find(' '));
  const auto direccion = resto.substr(resto.find(' ') + 1);
  EXPECT_TRUE(direccion == "10.61.0.1:" + puerto || direccion.rfind("[fe80::", 0) == 0) << direccion;
  EXPECT_EQ(aceptando->linea_con("aceptada ").has_value(), true);
  // La cifra del informe: de la llamada al handshake, con la búsqueda dentro.
  std::printf("[ medida  ] descubrimiento y handshake en el mismo segmento: %s ms (por %s)\n", ms.c_str(),
              direccion.c_str());

  const auto en_c = llamar(c, id, true);
  EXPECT_EQ(en_c.rfind("fallo no se conoce ninguna dirección", 0), 0u) << en_c;
  const auto en_c_con_pista = llamar(c, id, true, "10.61.0.1:" + puerto);
  EXPECT_EQ(en_c_con_pista.rfind("conectada ", 0), 0u) << en_c_con_pista;
  // Para comparar: solo el handshake, con la pista y a través del router.
  const auto resto_c = en_c_con_pista.substr(std::min<std::size_t>(10, en_c_con_pista.size()));
  std::printf("[ medida  ] solo el handshake, con pista desde el otro segmento: %s ms\n",
              resto_c.substr(0, resto_c.find(' ')).c_str());
}

}  // namespace
}  // namespace nexo::pruebas
