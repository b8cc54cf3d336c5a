// Tablas derivadas: conflictos de direcciones y nombres, recursos en vigor y
// enrutables, primera dirección libre y la lista de equipos del estado.

#include <gtest/gtest.h>

#include "identidad/equipos.hpp"
#include "identidad/pruebas/red_de_prueba.hpp"
#include "tavro/direccion_ip.hpp"

namespace tavro::identidad {
namespace {

using namespace prueba;

// Fixture whose tests begin with the network document applied and ana admitted by the root as
// administrator for tags 1 and 2, so a test can sign as either and compare how the tables rank
// them.
class Tablas : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(*estado.aplicar_declaracion(red.doc(), T));
    ASSERT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::admin, red.admin(ana, {1, 2}), red.raiz), T));
  }
  // Un miembro con dirección y nombre, firmado por `firmante`.
  void miembro(const Llaves& equipo, std::string nombre, std::uint32_t direccion, std::uint64_t serie,
               const Llaves& firmante, std::vector<std::uint32_t> etiquetas = {1}) {
    auto m = red.miembro(equipo, std::move(nombre), serie);
    m.ipv4 = direccion;
    m.etiquetas = std::move(etiquetas);
    // Success needs both halves: ok() says the declaration was accepted and *r says it changed the
    // state. Without the second, a test could go on with a member that was never stored.
    const auto r = estado.aplicar_declaracion(firmar(TipoDeclaracion::miembro, m, firmante), T);
    ASSERT_TRUE(r.ok() && *r) << (r.ok() ? "sin cambio" : r.error().texto());
  }
  RedDePrueba red;
  // Built from `red`, so it has to stay declared after it: members are initialised in declaration
  // order.
  EstadoRed estado = red.vacio();
  Llaves ana = llaves(2);
};

TEST_F(Tablas, ConflictosDeDireccion) {
  // `a` es la de id menor.
  Llaves a = llaves(20), b = llaves(21);
  // Ids are compared when signer kind and serie tie, so the second case holds only if a's key is
  // the smaller one.
  if (b.publica < a.publica) std::swap(a, b);
  const auto x = ip(10, 8, 0, 5);
  // Restored before each case; otherwise the members stored by one case would still be there when
  // the next declares the same two keys.
  const auto base = estado;
  struct Caso {
    const char* que;
    Llaves firmante_a; std::uint64_t serie_a;
    Llaves firmante_b; std::uint64_t serie_b;
    bool gana_a;
  };
  // The cases follow the order used by `gana`: signer, then serie, then id. In the first both are
  // the root's, so 3 beats 9 and b wins; in the third ana's 1 would beat 100 on serie, but the
  // root's signature is looked at before it.
  const Caso casos[] = {
      {"raíz y raíz: serie menor", red.raiz, 9, red.raiz, 3, false},
      {"raíz y raíz con la misma serie: id menor", red.raiz, 4, red.raiz, 4, true},
      {"la raíz gana al administrador aunque su serie sea mayor", ana, 1, red.raiz, 100, false},
      {"administrador y administrador: serie menor", ana, 2, ana, 8, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    estado = base;
    miembro(a, "a", x, c.serie_a, c.firmante_a);
    miembro(b, "b", x, c.serie_b, c.firmante_b);
    const auto tabla = estado.tabla_ipv4(T);
    const auto& ganador = c.gana_a ? a : b;
    const auto& perdedor = c.gana_a ? b : a;
    EXPECT_EQ(tabla.at(ganador.publica), x);
    EXPECT_FALSE(tabla.count(perdedor.publica));
  }
}

TEST_F(Tablas, ConflictosDeNombreYListaDeEquipos) {
  const Llaves uno = llaves(30), dos = llaves(31), tres = llaves(32);
  miembro(uno, "nas", ip(10, 8, 0, 10), 5, red.raiz);
  // Serie 2 would beat uno's 5 if serie were compared first, so this member shows that the signer
  // decides before it. Address 0 leaves it out of tabla_ipv4.
  miembro(dos, "nas", 0, 2, ana);
  miembro(tres, "pc", ip(10, 8, 0, 11), 7, ana);
  const auto nombres = estado.tabla_nombres(T);
  EXPECT_EQ(nombres.at("nas")->equipo, uno.publica);  // la raíz primero
  EXPECT_EQ(nombres.at("pc")->equipo, tres.publica);
  const auto ipv4 = estado.tabla_ipv4(T);
  std::map<Bytes32, proto::Vista> vistas;
  vistas[tres.publica].conectado = true;
  auto lista = equipos_con_nombre(estado, T, nombres, ipv4, tres.publica, vistas);
  ASSERT_EQ(lista.size(), 3u);
  std::map<std::string, proto::EquipoApi> por_nombre;
  for (auto& e : lista) por_nombre[e.nombre] = e;
  // The device that lost the name still appears, with the name in parentheses, so the three
  // entries keep distinct keys in this map.
  ASSERT_TRUE(por_nombre.count("nas") && por_nombre.count("(nas)") && por_nombre.count("pc"));
  EXPECT_EQ(por_nombre["nas"].ipv4, "10.8.0.10");
  EXPECT_EQ(por_nombre["(nas)"].ipv4, "");
  EXPECT_TRUE(por_nombre["pc"].yo);
  EXPECT_FALSE(por_nombre["nas"].yo);
  ASSERT_TRUE(por_nombre["pc"].vista.has_value());
  EXPECT_TRUE(por_nombre["pc"].vista->conectado);
  EXPECT_TRUE(vistas.empty()) << "la vista se saca del mapa";
  const auto ipv6 = DireccionIp::de_texto(por_nombre["pc"].ipv6);
  ASSERT_TRUE(ipv6.has_value()) << por_nombre["pc"].ipv6;
  EXPECT_EQ(ipv6->bytes, estado.ipv6_de_equipo(tres.publica));
  EXPECT_EQ(por_nombre["pc"].etiquetas, (std::vector<std::uint32_t>{1}));
}

TEST_F(Tablas, RecursosEnVigorYEnrutables) {
  const Llaves pasarela = llaves(40), sin_ip = llaves(41), nas = llaves(42);
  // Tag 5 is outside ana's 1 and 2, which keeps her resource out of the first two lists until the
  // gateway is declared again.
  miembro(pasarela, "pasarela", ip(10, 8, 0, 2), 1, red.raiz, {5});
  // A gateway without IPv4: resource 2 behind it counts as in force but is not routable.
  miembro(sin_ip, "otra", 0, 1, red.raiz);
  miembro(nas, "nas", ip(10, 8, 0, 3), 1, red.raiz);
  const auto declarar = [&](proto::Recurso r, const Llaves& firmante) {
    const auto a = estado.aplicar_declaracion(firmar(TipoDeclaracion::recurso, r, firmante), T);
    ASSERT_TRUE(a.ok() && *a) << (a.ok() ? "sin cambio" : a.error().texto());
  };
  auto bueno = red.recurso(1, pasarela, ip(10, 8, 0, 50));
  auto tras_sin_ip = red.recurso(2, sin_ip, ip(10, 8, 0, 51));
  auto nombre_de_miembro = red.recurso(3, pasarela, ip(10, 8, 0, 52));
  nombre_de_miembro.nombre = "nas";
  auto ip_de_miembro = red.recurso(4, pasarela, ip(10, 8, 0, 3));
  auto quitado = red.recurso(5, pasarela, ip(10, 8, 0, 54));
  quitado.quitado = true;
  auto de_ana = red.recurso(6, pasarela, ip(10, 8, 0, 55));
  de_ana.etiquetas = {1};
  // Dos recursos que reclaman la misma dirección: el de serie menor.
  auto mismo_a = red.recurso(7, pasarela, ip(10, 8, 0, 60), 9);
  auto mismo_b = red.recurso(8, pasarela, ip(10, 8, 0, 60), 4);
  for (const auto& r : {bueno, tras_sin_ip, nombre_de_miembro, ip_de_miembro, quitado, mismo_a, mismo_b})
    declarar(r, red.raiz);
  // Accepted even though the gateway is outside her scope: aplicar_recurso checks the resource's
  // tags, and recursos_vigentes is what checks the gateway's.
  declarar(de_ana, ana);

  const auto ids = [](const std::vector<const RecursoVigente*>& v) {
    std::vector<std::uint8_t> r;
    for (const auto* x : v) r.push_back(x->id[0]);
    return r;
  };
  // La pasarela de ana no lleva etiquetas que su alcance cubra: fuera.
  EXPECT_EQ(ids(estado.recursos_vigentes(T)), (std::vector<std::uint8_t>{1, 2, 8}));
  EXPECT_EQ(ids(estado.recursos_enrutables(T)), (std::vector<std::uint8_t>{1, 8}));
  // Con una pasarela que ana cubre entra el suyo; y sale al caducar o revocar a ana.
  auto p = red.miembro(pasarela, "pasarela", 2);
  p.ipv4 = ip(10, 8, 0, 2);
  p.etiquetas = {2};
  ASSERT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::miembro, p, red.raiz), T));
  EXPECT_EQ(ids(estado.recursos_vigentes(T)), (std::vector<std::uint8_t>{1, 2, 6, 8}));
  // 365 days plus 301 seconds is one second past the 300 of MARGEN_RELOJ for a certificate
  // expiring 365 days after T. With the gateways out of force, the root's resources go too.
  EXPECT_EQ(ids(estado.recursos_vigentes(T + 86400 * 365 + 301)), (std::vector<std::uint8_t>{}));
  auto revocada = estado;
  ASSERT_TRUE(*revocada.aplicar_declaracion(firmar(TipoDeclaracion::revocacion, red.revocacion(ana), red.raiz), T));
  EXPECT_EQ(ids(revocada.recursos_vigentes(T)), (std::vector<std::uint8_t>{1, 2, 8}));
}

TEST_F(Tablas, PrimeraIpv4Libre) {
  EXPECT_EQ(estado.primera_ipv4_libre(T), ip(10, 8, 0, 1));
  miembro(llaves(50), "uno", ip(10, 8, 0, 1), 1, red.raiz);
  auto quitado = red.recurso(1, llaves(50), ip(10, 8, 0, 2));
  quitado.quitado = true;
  ASSERT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::recurso, quitado, red.raiz), T));
  // Address 1 is the member's and 2 the withdrawn resource's, so the scan that starts at red + 1
  // stops at 3.
  EXPECT_EQ(estado.primera_ipv4_libre(T), ip(10, 8, 0, 3)) << "un recurso quitado sigue ocupando su dirección";

  auto e = red.vacio();
  auto r30 = red.red(1);
  r30.ipv4_prefijo = 30;
  ASSERT_TRUE(*e.aplicar_declaracion(firmar(TipoDeclaracion::documento, r30, red.raiz), T));
  auto m = red.miembro(llaves(51), "a");
  m.ipv4 = ip(10, 8, 0, 1);
  ASSERT_TRUE(*e.aplicar_declaracion(firmar(TipoDeclaracion::miembro, m, red.raiz), T));
  EXPECT_EQ(e.primera_ipv4_libre(T), ip(10, 8, 0, 2));
  auto m2 = red.miembro(llaves(52), "b");
  m2.ipv4 = ip(10, 8, 0, 2);
  ASSERT_TRUE(*e.aplicar_declaracion(firmar(TipoDeclaracion::miembro, m2, red.raiz), T));
  EXPECT_EQ(e.primera_ipv4_libre(T), std::nullopt);
  // Sin rango IPv4 no hay tablas.
  auto sin = red.vacio();
  auto sin_rango = red.red(1);
  sin_rango.ipv4_red = 0;
  ASSERT_TRUE(*sin.aplicar_declaracion(firmar(TipoDeclaracion::documento, sin_rango, red.raiz), T));
  EXPECT_EQ(sin.primera_ipv4_libre(T), std::nullopt);
  EXPECT_TRUE(sin.tabla_ipv4(T).empty());
}

}  // namespace
}  // namespace tavro::identidad
