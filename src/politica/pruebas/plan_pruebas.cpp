// El plan de un equipo: qué reglas lo designan, desde qué direcciones, y
// cuándo dos planes son el mismo.

#include <gtest/gtest.h>

#include "politica/plan.hpp"
#include "politica/pruebas/red_de_politica.hpp"
#include "politica/resolver.hpp"

namespace tavro::politica {

// Checks the firewall plan of one computer: which rules reach it, from which addresses, how a
// local policy narrows the services, and when two plans count as the same. The tests sign a policy
// into the fixture's state, then build a plan or call resolver_selectores directly. In the address
// map, the first number of a key is the position of the service in servicios and the second is the
// family, 0 for IPv4 and 1 for IPv6. This printer sits outside the anonymous namespace, beside its
// type, so that GoogleTest finds it by argument-dependent lookup.
void PrintTo(const ReglaResuelta& r, std::ostream* o) {
  *o << r.servicio.fmt() << " desde";
  for (const auto& d : r.direcciones) *o << " " << d.texto();
}

namespace {

using namespace prueba;
using Mapa = plano::MapaDirecciones;

// GoogleTest builds a new object for each test, so a policy or a revocation signed in one test
// does not reach the next. Within a test the state accumulates.
class Plan : public ::testing::Test, public RedDePolitica {
 protected:
  // A local policy of nullopt means there is none, which is not the same as an empty list. The
  // gateway part is left empty here; the test that needs one calls construir itself.
  PlanCortafuegos plan_de(const Llaves& equipo, const PoliticaLocal& local = std::nullopt, std::uint64_t t = T) {
    return PlanCortafuegos::construir("tavro0", local, estado, equipo.publica, t, {});
  }
};

TEST_F(Plan, TablaDeTresEquipos) {
  politica(reglas_de_oficina());
  struct Caso {
    const char* que;
    Llaves equipo;
    std::vector<ServicioRegla> servicios;
    Mapa direcciones;
  };
  // For nas, rule 0 gives pc and movil, and rule 4 repeats movil under the same service, so group
  // 0 still has v4(10), v6(pc) and v6(movil) once each. Rule 3 comes from servidores, whose one
  // member is nas itself, so it adds no group. Rule 5 points only at pc.
  const Caso casos[] = {
      {"nas: la regla 4 se junta con la 0; la 3 solo la cubre a ella misma",
       nas,
       {tcp({{22, 22}, {80, 80}}), udp({{53, 53}}), ServicioRegla::icmp()},
       {{{0, 0}, {v4(10)}},
        {{0, 1}, {v6(pc), v6(movil)}},
        {{1, 0}, {v4(10)}},
        {{1, 1}, {v6(pc)}},
        {{2, 0}, {v4(10)}},
        {{2, 1}, {v6(pc), v6(movil)}}}},
      {"pc",
       pc,
       {tcp({{8000, 8100}}), ServicioRegla::todo()},
       {{{0, 0}, {v4(11)}}, {{0, 1}, {v6(nas)}}, {{1, 0}, {v4(11)}}, {{1, 1}, {v6(nas), v6(movil)}}}},
      {"movil: sin IPv4 propia, pero ve la del nas",
       movil,
       {tcp({{8000, 8100}})},
       {{{0, 0}, {v4(11)}}, {{0, 1}, {v6(nas)}}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    const auto p = plan_de(c.equipo);
    EXPECT_EQ(p.alias, "tavro0");
    EXPECT_EQ(p.servicios, c.servicios);
    EXPECT_EQ(p.direcciones, c.direcciones);
    EXPECT_FALSE(p.local.has_value());
  }
}

TEST_F(Plan, ResolucionDeSelectores) {
  const auto d22 = tcp({{22, 22}});
  struct Caso {
    const char* que;
    std::vector<ReglaAcceso> reglas;
    bool solo_ipv4;
    std::vector<ReglaResuelta> esperado;
  };
  // All cases are seen from nas. The expired computer also carries the OFICINA label, so the label
  // cases prove too that it is left out: v4(13) appears in no expected list. Port lists are
  // compared in their written order, which is why 22,80 and 80,22 stay apart.
  const Caso casos[] = {
      {"una regla desde el propio equipo no aporta nada",
       {{Extremo::de_equipo(nas.publica), Extremo::todos(), d22}}, false, {}},
      {"un lado que solo cubre a un caducado no aporta nada",
       {{Extremo::de_equipo(viejo.publica), Extremo::todos(), d22}}, false, {}},
      {"un miembro con IPv4 da dos direcciones; sin ella, una",
       {{Extremo::de_etiqueta(OFICINA), Extremo::todos(), d22}}, false,
       {{d22, ordenadas({v4(10), v6(pc), v6(movil)})}}},
      {"con solo_ipv4 queda solo la IPv4",
       {{Extremo::de_etiqueta(OFICINA), Extremo::todos(), d22}}, true, {{d22, {v4(10)}}}},
      {"el mismo servicio desde lados distintos es un grupo con la unión",
       {{Extremo::de_equipo(pc.publica), Extremo::todos(), d22}, {Extremo::de_equipo(movil.publica), Extremo::todos(), d22}},
       false, {{d22, ordenadas({v4(10), v6(pc), v6(movil)})}}},
      {"tcp/22,80 y tcp/80,22 son dos grupos",
       {{Extremo::de_equipo(pc.publica), Extremo::todos(), tcp({{22, 22}, {80, 80}})},
        {Extremo::de_equipo(pc.publica), Extremo::todos(), tcp({{80, 80}, {22, 22}})}},
       true, {{tcp({{22, 22}, {80, 80}}), {v4(10)}}, {tcp({{80, 80}, {22, 22}}), {v4(10)}}}},
      {"un lado HACIA que no designa al equipo no cuenta",
       {{Extremo::todos(), Extremo::de_etiqueta(OFICINA), d22}}, false, {}},
  };
  // resolver_selectores takes the labels as an argument and does not look them up, so they come
  // from the computer's valid certificate.
  const auto propio = estado.miembro_vigente(nas.publica, T);
  ASSERT_NE(propio, nullptr);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    // Signs a higher version over the same state, so the rules of the previous case no longer
    // count.
    politica(c.reglas);
    EXPECT_EQ(resolver_selectores(estado, nas.publica, propio->etiquetas, T, c.solo_ipv4), c.esperado);
  }
}

TEST_F(Plan, SinPoliticaOSinCertificadoPropioNoHayServicios) {
  // Sin política: ninguna regla.
  EXPECT_TRUE(resolver_selectores(estado, nas.publica, std::vector<std::uint32_t>{SERVIDORES}, T, false).empty());
  politica({{Extremo::todos(), Extremo::todos(), ServicioRegla::todo()}});
  // Shows that the open rule does give nas a service; the empty plans below are then due to the
  // certificate and not to the rule.
  EXPECT_EQ(plan_de(nas).servicios.size(), 1u);
  // El propio certificado caducado, o revocado: plan vacío, aunque la regla lo cubra.
  const auto caducado = plan_de(viejo);
  EXPECT_TRUE(caducado.servicios.empty());
  EXPECT_TRUE(caducado.direcciones.empty());
  revocar(nas);
  const auto revocado = plan_de(nas);
  EXPECT_TRUE(revocado.servicios.empty());
  EXPECT_TRUE(revocado.direcciones.empty());
  // Y un revocado deja de ser origen en los planes de los demás.
  const auto pc_ve = plan_de(pc).direcciones;
  // Looks through both families of every group, because nas had an IPv4 and an IPv6 address to
  // lose.
  for (const auto& [clave, conjunto] : pc_ve) EXPECT_FALSE(conjunto.count(v6(nas)) || conjunto.count(v4(11)));
}

TEST_F(Plan, LasDosFamiliasDeCadaGrupoAunqueEstenVacias) {
  // movil no tiene IPv4: el grupo igual tiene su clave IPv4, vacía.
  politica({{Extremo::de_equipo(movil.publica), Extremo::todos(), ServicioRegla::todo()}});
  // Map equality tells a missing key from a key with an empty set, so the plan fails here if it
  // drops {0, 0}.
  const Mapa esperado{{{0, 0}, {}}, {{0, 1}, {v6(movil)}}};
  EXPECT_EQ(plan_de(nas).direcciones, esperado);
}

TEST_F(Plan, PoliticaLocal) {
  const auto d22 = tcp({{22, 22}});
  struct Caso {
    const char* que;
    ServicioRegla regla;
    bool solo_cerrar_local;
    PoliticaLocal local;
    bool en_vigor;
    std::vector<ServicioRegla> efectivos;
  };
  // The local policy is in force only when there is a list and the network policy sets
  // solo_cerrar_local. An empty list in force closes everything, while nullopt leaves the services
  // of the rules as they are.
  const Caso casos[] = {
      {"todo con tcp/22 y udp/53 da los dos", ServicioRegla::todo(), true,
       std::vector{d22, udp({{53, 53}})}, true, {d22, udp({{53, 53}})}},
      {"tcp/1-1000 con tcp/22,443", tcp({{1, 1000}}), true, std::vector{tcp({{22, 22}, {443, 443}})}, true,
       {tcp({{22, 22}, {443, 443}})}},
      {"tcp/80 con tcp/22: nada", tcp({{80, 80}}), true, std::vector{d22}, true, {}},
      {"icmp con todo sigue siendo icmp", ServicioRegla::icmp(), true, std::vector{ServicioRegla::todo()}, true,
       {ServicioRegla::icmp()}},
      {"una política local vacía en vigor cierra todo", ServicioRegla::todo(), true,
       std::vector<ServicioRegla>{}, true, {}},
      {"sin solo_cerrar_local la política local no cuenta", tcp({{80, 80}}), false, std::vector{d22}, false,
       {tcp({{80, 80}})}},
      {"sin política local, el servicio de la regla", tcp({{80, 80}}), true, std::nullopt, false, {tcp({{80, 80}})}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    politica({{Extremo::de_etiqueta(OFICINA), Extremo::todos(), c.regla}}, c.solo_cerrar_local);
    const auto p = plan_de(nas, c.local);
    EXPECT_EQ(p.local.has_value(), c.en_vigor);
    EXPECT_EQ(politica_local_en_vigor(c.local, estado), c.en_vigor);
    // Las reglas se resuelven igual con la política local o sin ella.
    EXPECT_EQ(p.servicios, std::vector<ServicioRegla>{c.regla});
    // The outer list has one entry per rule service, even when nothing is left of it: tcp/80
    // against tcp/22 gives one empty list, not an empty outer list.
    EXPECT_EQ(p.servicios_efectivos(), std::vector<std::vector<ServicioRegla>>{c.efectivos});
  }
}

TEST_F(Plan, IgualdadDePlanes) {
  politica(reglas_de_oficina(), true);
  // Built with solo_cerrar_local on, so the base has a local policy in force and removing or
  // replacing it below is a real change.
  const auto base = plan_de(nas, std::vector{ServicioRegla::todo()});
  struct Caso {
    const char* que;
    std::function<void(PlanCortafuegos&)> cambio;
    bool mismo;
  };
  // Addresses are the one part that may differ between equal plans. The order of the port ranges
  // does count, as it does when rules are grouped.
  const Caso casos[] = {
      {"solo cambian direcciones", [&](auto& p) { p.direcciones[{0, 0}].insert(v4(99)); }, true},
      {"otra interfaz", [](auto& p) { p.alias = "tavro1"; }, false},
      {"un servicio con otros puertos", [](auto& p) { p.servicios[0] = tcp({{22, 22}}); }, false},
      {"los mismos rangos en otro orden", [](auto& p) { p.servicios[0] = tcp({{80, 80}, {22, 22}}); }, false},
      {"un servicio más", [](auto& p) { p.servicios.push_back(ServicioRegla::icmp()); }, false},
      {"sin política local", [](auto& p) { p.local.reset(); }, false},
      {"otra política local", [](auto& p) { p.local = std::vector{ServicioRegla::icmp()}; }, false},
      {"otro cálculo de la pasarela", [](auto& p) { p.pasarela.interfaces = {"eth0"}; }, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    // Works on a copy, so that one change does not carry over to the next case.
    auto otro = base;
    c.cambio(otro);
    // Compared both ways, since a check that walked only one plan's services could miss the extra
    // one in the other.
    EXPECT_EQ(base.mismo_plan(otro), c.mismo);
    EXPECT_EQ(otro.mismo_plan(base), c.mismo);
  }
}

TEST_F(Plan, OcultarEquiposNoCambiaLosFiltros) {
  // Ocultar equipos solo cambia la lista que ve cada miembro, no quién puede conectar.
  politica(reglas_de_oficina());
  const auto visible = plan_de(nas);
  politica(reglas_de_oficina(), false, true);
  // Makes sure the setting reached the state; otherwise the test would compare two equal policies
  // and prove nothing.
  ASSERT_TRUE(estado.politica()->ajustes.ocultar_equipos);
  const auto oculto = plan_de(nas);
  EXPECT_TRUE(visible.mismo_plan(oculto));
  // mismo_plan ignores addresses, so they need their own comparison.
  EXPECT_EQ(visible.direcciones, oculto.direcciones);
}

TEST_F(Plan, LosRecursosNoSonOrigenesYLaPasarelaSeCopia) {
  // Un recurso no es un miembro: una regla que lo nombre no da direcciones.
  const auto recurso = red.recurso(7, nas, ip(10, 8, 0, 70));
  aplicar(firmar(identidad::TipoDeclaracion::recurso, recurso, red.raiz));
  // The resource must be in force, so that the empty result comes from it not being a member and
  // not from it being absent.
  ASSERT_EQ(estado.recursos_vigentes(T).size(), 1u);
  Extremo::Llave id{};
  std::copy(recurso.id.begin(), recurso.id.end(), id.begin());
  politica({{Extremo::de_equipo(id), Extremo::todos(), ServicioRegla::todo()}});
  const pasarela::PlanPasarela pp{{}, {"eth1"}};
  const auto p = PlanCortafuegos::construir("tavro0", std::nullopt, estado, nas.publica, T, pp);
  EXPECT_TRUE(p.servicios.empty());
  // The gateway plan arrives unchanged even though the computer has no services.
  EXPECT_EQ(p.pasarela, pp);
}

}  // namespace
}  // namespace tavro::politica
