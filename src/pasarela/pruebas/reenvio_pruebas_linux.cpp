// El interruptor de verdad en un espacio de red propio: el reenvío IPv4 de
// un par veth, encendido, apuntado y vuelto a dejar como estaba.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "pasarela/pasarela.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::pasarela {
namespace {

using namespace identidad::prueba;
using tavro::pruebas::EspacioDeRed;

// El valor visto desde fuera del programa, con sysctl en el espacio.
std::string forwarding(const EspacioDeRed& e, const std::string& interfaz) {
  std::string r;
  // sysctl enters the namespace by itself, so this works both inside and outside `e.en`. Its
  // errors are discarded: a missing interface gives an empty string, which matches neither "0" nor
  // "1".
  const auto o = "ip netns exec " + e.nombre() + " sysctl -n net.ipv4.conf." + interfaz + ".forwarding 2>/dev/null";
  if (FILE* f = ::popen(o.c_str(), "r")) {
    char b[16] = {};
    if (std::fgets(b, sizeof b, f)) r = b;
    ::pclose(f);
  }
  while (!r.empty() && r.back() == '\n') r.pop_back();
  return r;
}

// GoogleTest builds a new fixture for each test, so each one creates its own `EspacioDeRed` and
// veth pair.
class ReenvioReal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e.listo()) GTEST_SKIP() << "hacen falta root y espacios de red (ip netns)";
    ASSERT_TRUE(e.ip("link add tpd0 type veth peer name tpd1"));
    // The tests need tpd0 to start off: had it been forwarding already, `activar_reenvio` would
    // skip it and never note it.
    ASSERT_EQ(forwarding(e, "tpd0"), "0");
  }
  EspacioDeRed e{"pr"};
};

TEST_F(ReenvioReal, EncenderYApagarUnaInterfaz) {
  auto& c = conmutador_del_sistema();
  // The switch works on /proc/sys/net, whose contents depend on the caller's network namespace, so
  // its calls go inside `e.en`. A failed ASSERT in the lambda leaves only the lambda, not the
  // test.
  e.en([&] {
    EXPECT_EQ(c.activado("tpd0").valor(), false);
    ASSERT_TRUE(c.poner("tpd0", true).ok());
    EXPECT_EQ(c.activado("tpd0").valor(), true);
  });
  EXPECT_EQ(forwarding(e, "tpd0"), "1");
  // The other end of the pair shows that the change reached one interface only.
  EXPECT_EQ(forwarding(e, "tpd1"), "0");
  e.en([&] { ASSERT_TRUE(c.poner("tpd0", false).ok()); });
  EXPECT_EQ(forwarding(e, "tpd0"), "0");
  e.en([&] {
    // A name that is not valid gets its own message, while a valid name with no interface behind
    // it gets the system's error with the path.
    const auto invalido = c.poner("../../all", true);
    ASSERT_FALSE(invalido.ok());
    EXPECT_EQ(invalido.error().texto(), "nombre de interfaz inválido: «../../all»");
    const auto falta = c.activado("nada0");
    ASSERT_FALSE(falta.ok());
    EXPECT_EQ(falta.error().texto(), "/proc/sys/net/ipv4/conf/nada0/forwarding: No such file or directory (os error 2)");
  });
}

TEST_F(ReenvioReal, LaPasarelaDejaCadaInterfazComoEstaba) {
  RedDePrueba red;
  auto estado = red.vacio();
  const auto nas = llaves(11);
  ASSERT_TRUE(estado.aplicar_declaracion(red.doc(), T).ok());
  auto m = red.miembro(nas, "nas");
  m.ipv4 = ip(10, 8, 0, 11);
  ASSERT_TRUE(estado.aplicar_declaracion(firmar(identidad::TipoDeclaracion::miembro, m, red.raiz), T).ok());
  ASSERT_TRUE(estado.aplicar_declaracion(firmar(identidad::TipoDeclaracion::recurso, red.recurso(1, nas, ip(10, 8, 0, 101)),
                                                red.raiz),
                                         T)
                  .ok());
  tavro::pruebas::CarpetaTemporal carpeta;
  const auto apunte = carpeta / NOMBRE_APUNTE;
  // tpd1 ya reenviaba antes del servicio: debe seguir así después.
  ASSERT_TRUE(e.ip("link set tpd1 up") && tavro::pruebas::orden("ip netns exec " + e.nombre() +
                                                                 " sysctl -w net.ipv4.conf.tpd1.forwarding=1"));
  // The `Pasarela` lives inside the lambda so that its destructor also runs in the namespace,
  // where tpd0 must be switched off.
  e.en([&] {
    Pasarela p("tavro0", apunte, conmutador_del_sistema(),
               [](const identidad::RecursoVigente&) { return std::vector<std::string>{"tpd0", "tpd1"}; });
    // The plan lists both because it holds what is wanted, whether or not it was already on.
    EXPECT_EQ(p.calcular(estado, nas.publica, T).interfaces, (std::vector<std::string>{"tpd0", "tpd1"}));
    p.activar_reenvio();
    // tpd1 was found already on, so it is neither noted nor switched off at the end.
    EXPECT_EQ(p.activadas(), std::set<std::string>{"tpd0"});
    EXPECT_EQ(tavro::pruebas::leer_todo(apunte), "tpd0\n");
    EXPECT_EQ(forwarding(e, "tpd0"), "1");
  });
  EXPECT_EQ(forwarding(e, "tpd0"), "0");
  EXPECT_EQ(forwarding(e, "tpd1"), "1");
  EXPECT_FALSE(std::filesystem::exists(apunte));
}

TEST_F(ReenvioReal, UnApunteQueQuedoSeRestauraAlArrancar) {
  // Una ejecución que murió con tpd0 encendido.
  e.en([&] { ASSERT_TRUE(conmutador_del_sistema().poner("tpd0", true).ok()); });
  tavro::pruebas::CarpetaTemporal carpeta;
  const auto apunte = carpeta / NOMBRE_APUNTE;
  // Same format that `apuntar_reenvio` writes, made by hand because a live `Pasarela` would clean
  // up in its destructor.
  const std::string texto = "tpd0\n";
  ASSERT_TRUE(
      windows::guardar_archivo(apunte, std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()), true)
          .ok());
  // Uses the default system switch, so this call too has to run inside the namespace.
  e.en([&] { restaurar_apunte(apunte); });
  EXPECT_EQ(forwarding(e, "tpd0"), "0");
  EXPECT_FALSE(std::filesystem::exists(apunte));
}

}  // namespace
}  // namespace tavro::pasarela
