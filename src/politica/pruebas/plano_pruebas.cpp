// Intersección de servicios con la política local y los filtros de permiso de
// un origen.

#include <gtest/gtest.h>

#include "politica/plano.hpp"
#include "politica/pruebas/red_de_politica.hpp"

namespace tavro::politica {
namespace {

using namespace prueba;
using plano::FiltroPlan;
using windows::CapaWfp;

// Checks the calculations that narrow a rule's service by a local one and turn services into
// filters for one source address. They work on plain values, with no network state. The rule that
// runs through the intersections is that an empty port list means all ports, while nullopt means
// nothing in common; confusing the two would open every port where none should be.
TEST(Plano, InterseccionDePuertos) {
  struct Caso {
    const char* que;
    Rangos a, b;
    std::optional<Rangos> esperado;
  };
  // Ranges include both ends, so 10-20 and 20-30 share port 20. In the partial case, 100-200 meets
  // 40-150 in 100-150, then 1-50 meets 40-150 in 40-50 and 10-20 in 10-20: the first list sets the
  // outer order.
  const Caso casos[] = {
      {"vacía con vacía: todos", {}, {}, Rangos{}},
      {"vacía con una lista: la lista", {}, {{22, 22}}, Rangos{{22, 22}}},
      {"una lista con vacía: la lista", {{1, 1000}}, {}, Rangos{{1, 1000}}},
      {"un rango ancho cerrado por dos puertos", {{1, 1000}}, {{22, 22}, {443, 443}}, Rangos{{22, 22}, {443, 443}}},
      {"sin solape: nada, no todos los puertos", {{80, 80}}, {{22, 22}}, std::nullopt},
      {"solapes parciales, por pares y sin ordenar ni fundir", {{100, 200}, {1, 50}}, {{40, 150}, {10, 20}},
       Rangos{{100, 150}, {40, 50}, {10, 20}}},
      {"extremos que se tocan", {{10, 20}}, {{20, 30}}, Rangos{{20, 20}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    const auto r = plano::intersecar_puertos(puertos(c.a), puertos(c.b));
    // Stops here if only one side has a value, so the expected list is dereferenced only when it
    // exists.
    ASSERT_EQ(r.has_value(), c.esperado.has_value());
    if (r) {
      EXPECT_EQ(*r, puertos(*c.esperado));
    }
  }
}

TEST(Plano, InterseccionDeServicios) {
  struct Caso {
    const char* que;
    ServicioRegla regla, local;
    std::optional<ServicioRegla> esperado;
  };
  const Caso casos[] = {
      {"todo con tcp/22: tcp/22", ServicioRegla::todo(), tcp({{22, 22}}), tcp({{22, 22}})},
      {"tcp/1-1000 con tcp/22,443", tcp({{1, 1000}}), tcp({{22, 22}, {443, 443}}), tcp({{22, 22}, {443, 443}})},
      {"tcp/80 con tcp/22: nada", tcp({{80, 80}}), tcp({{22, 22}}), std::nullopt},
      {"icmp con todo: icmp", ServicioRegla::icmp(), ServicioRegla::todo(), ServicioRegla::icmp()},
      {"icmp con icmp", ServicioRegla::icmp(), ServicioRegla::icmp(), ServicioRegla::icmp()},
      {"tcp con udp: nada", tcp({{53, 53}}), udp({{53, 53}}), std::nullopt},
      {"icmp con tcp: nada", ServicioRegla::icmp(), tcp(), std::nullopt},
      {"udp de todos los puertos con udp/53", udp(), udp({{53, 53}}), udp({{53, 53}})},
      {"tcp/22 con tcp de todos los puertos", tcp({{22, 22}}), tcp(), tcp({{22, 22}})},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    EXPECT_EQ(plano::intersecar_servicio(c.regla, c.local), c.esperado);
  }
}

TEST(Plano, FiltrosDeUnOrigen) {
  const auto o4 = DireccionIp::v4(10, 8, 0, 5);
  const auto o6 = *DireccionIp::de_texto("fd12:3456:789a::5");
  using plano::DireccionRemota, plano::Protocolo, plano::PuertosLocales;
  const auto p = [](std::uint16_t d, std::uint16_t h) { return PuertosLocales{{d, h}}; };
  struct Caso {
    const char* que;
    DireccionIp origen;
    std::vector<ServicioRegla> servicios;
    std::vector<FiltroPlan> esperado;
  };
  // The family of the source picks the layer and, for ICMP, the protocol number; TCP is 6 and UDP
  // 17 in either family. Several ranges go into one filter, because WFP joins conditions on the
  // same field with OR and those on different fields with AND: udp/53,5000-5100 is one filter with
  // two port conditions.
  const Caso casos[] = {
      {"icmp es el protocolo 1 en IPv4", o4, {ServicioRegla::icmp()},
       {{{DireccionRemota{o4}, Protocolo{1}}, CapaWfp::EntradaV4, false, 10}}},
      {"e ICMPv6 (58) en IPv6", o6, {ServicioRegla::icmp()},
       {{{DireccionRemota{o6}, Protocolo{58}}, CapaWfp::EntradaV6, false, 10}}},
      {"todo: solo la dirección", o6, {ServicioRegla::todo()}, {{{DireccionRemota{o6}}, CapaWfp::EntradaV6, false, 10}}},
      {"tcp sin rangos: sin condición de puerto", o4, {tcp()},
       {{{DireccionRemota{o4}, Protocolo{6}}, CapaWfp::EntradaV4, false, 10}}},
      {"un filtro por servicio, en orden, con los rangos en orden", o4, {udp({{53, 53}, {5000, 5100}}), tcp({{22, 22}})},
       {{{DireccionRemota{o4}, Protocolo{17}, p(53, 53), p(5000, 5100)}, CapaWfp::EntradaV4, false, 10},
        {{DireccionRemota{o4}, Protocolo{6}, p(22, 22)}, CapaWfp::EntradaV4, false, 10}}},
      {"sin servicios, ningún filtro", o4, {}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    EXPECT_EQ(plano::condiciones_de_servicio(c.servicios, c.origen), c.esperado);
  }
}

}  // namespace
}  // namespace tavro::politica
