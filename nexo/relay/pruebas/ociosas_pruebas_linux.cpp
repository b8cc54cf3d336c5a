// El programa nexo-relay con miles de conexiones ociosas, como las deja quien
// quiere agotarle los descriptores: con el tope de descriptores de un
// servicio (1024) y con uno duro más alto que el blando. El relay sigue vivo
// (también en la compilación con sanitizadores), sube su tope blando al duro
// y un cliente de verdad recibe su bienvenida mucho antes de que el plazo del
// saludo (10 s) barra a las ociosas.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "comun.hpp"
#include "proceso_linux.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"

namespace nexo::relay::pruebas {
namespace {

using nexo::pruebas::Proceso;
using tavro::pruebas::EspacioDeRed;
using Reloj = std::chrono::steady_clock;

struct Caso {
  const char* caso;
  unsigned blando, duro;  // el tope de descriptores con que arranca el relay
  unsigned ociosas, origenes;
};

class Ociosas : public ::testing::TestWithParam<Caso> {};

TEST_P(Ociosas, UnClienteDeVerdadEntraAntesDeQueElPlazoDelSaludoLasBarra) {
  const auto& c = GetParam();
  EspacioDeRed espacio("ociosas");
  if (!espacio.listo()) GTEST_SKIP() << "hacen falta root y espacios de red";
  // Esta prueba también necesita sus descriptores: uno por ociosa.
  rlimit propio{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &propio), 0);
  if (propio.rlim_max < c.ociosas + 256) GTEST_SKIP() << "el tope duro de descriptores es " << propio.rlim_max;
  propio.rlim_cur = propio.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &propio), 0);

  tavro::pruebas::CarpetaTemporal carpeta;
  const auto puertos = (carpeta.ruta() / "puertos").string();
  Proceso relay(espacio.nombre(),
                {"/usr/bin/prlimit", "--nofile=" + std::to_string(c.blando) + ":" + std::to_string(c.duro),
                 NEXO_RELAY_PROGRAMA, "--escuchar", "127.0.0.1", "--puerto", "0", "--puertos", puertos},
                (carpeta.ruta() / "relay.txt").string());
  for (int i = 0; i < 200 && !std::filesystem::exists(puertos); ++i) std::this_thread::sleep_for(50ms);
  std::uint16_t puerto = 0;
  std::ifstream(puertos) >> puerto;
  ASSERT_NE(puerto, 0) << relay.errores();
  // El tope blando subió al duro.
  EXPECT_NE(relay.errores().find("; " + std::to_string(c.duro) + " descriptores"), std::string::npos) << relay.errores();

  struct Vista {
    bool bienvenida = false;
    std::chrono::milliseconds abrir_ociosas{}, hasta_bienvenida{};
  };
  const auto v = espacio.en([&] {
    Vista v;
    kit::Runtime rt{std::make_unique<asio::io_context>()};
    std::vector<asio::ip::tcp::socket> ociosas;
    ociosas.reserve(c.ociosas);
    const auto primera = Reloj::now();
    for (unsigned i = 0; i < c.ociosas; ++i) {
      // Desde 127.1.0.1 en adelante, repartidas entre `origenes` direcciones.
      const asio::ip::address_v4 origen(0x7F010001u + i % c.origenes);
      asio::ip::tcp::socket s(rt.contexto());
      asio::error_code ec;
      s.open(asio::ip::tcp::v4(), ec);
      s.bind({origen, 0}, ec);
      s.connect({asio::ip::make_address("127.0.0.1"), puerto}, ec);
      ociosas.push_back(std::move(s));
    }
    const auto t0 = Reloj::now();
    v.abrir_ociosas = std::chrono::duration_cast<std::chrono::milliseconds>(t0 - primera);
    // La primera ociosa que el relay aceptó no se barre antes de 10 s desde
    // `primera`: lo que llegue antes de 9 s no lo debe al plazo del saludo.
    const auto plazo = std::chrono::duration_cast<std::chrono::milliseconds>(9s - (t0 - primera));
    if (plazo <= 0ms) return v;
    ClienteCrudo legitimo(rt.ejecutor());
    const auto semilla = semilla_nueva();
    v.bienvenida = rt.bloquear(kit::con_plazo(plazo, legitimo.entrar(puerto, semilla))).value_or(false);
    v.hasta_bienvenida = std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - t0);
    return v;
  });
  std::printf("[%s] %u ociosas abiertas en %lld ms; bienvenida en %lld ms\n", c.caso, c.ociosas,
              static_cast<long long>(v.abrir_ociosas.count()), static_cast<long long>(v.hasta_bienvenida.count()));
  EXPECT_TRUE(v.bienvenida) << "abrir las ociosas tardó " << v.abrir_ociosas.count() << " ms";
  EXPECT_TRUE(relay.vivo()) << relay.errores();
  EXPECT_EQ(relay.errores().find("runtime error"), std::string::npos) << relay.errores();
  EXPECT_EQ(relay.errores().find("Sanitizer"), std::string::npos) << relay.errores();
}

// Cuántos descriptores tiene abiertos un proceso.
std::size_t descriptores_de(pid_t pid) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) ++n;
  return n;
}

// Con el tope bajado en marcha justo a lo que ya tiene abierto, aceptar da
// EMFILE: el relay cierra la conexión sin probar más antigua y el cliente entra.
TEST(OciosasSinDescriptores, AlFaltarDescriptoresCierraLaMasAntiguaYSigueAceptando) {
  EspacioDeRed espacio("sinfd");
  if (!espacio.listo()) GTEST_SKIP() << "hacen falta root y espacios de red";
  tavro::pruebas::CarpetaTemporal carpeta;
  const auto puertos = (carpeta.ruta() / "puertos").string();
  // Sin ningún descriptor libre, la comprobación de vptr de UBSan no puede
  // leer la memoria (lo hace con una tubería) y da por malo cualquier objeto
  // polimórfico que aún no tenga en su caché, también uno estático de la
  // biblioteca estándar; Asio compara el error del accept antes de que el
  // relay suelte su reserva. Solo aquí, donde se busca ese estado a propósito,
  // se calla esa comprobación (las demás del sanitizador siguen).
  const auto supresiones = (carpeta.ruta() / "ubsan.supp").string();
  std::ofstream(supresiones) << "vptr:system_error\n";
  Proceso relay(espacio.nombre(),
                {"/usr/bin/prlimit", "--nofile=2048:2048", NEXO_RELAY_PROGRAMA, "--escuchar", "127.0.0.1", "--puerto",
                 "0", "--puertos", puertos},
                (carpeta.ruta() / "relay.txt").string(),
                {"UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=" + supresiones});
  for (int i = 0; i < 200 && !std::filesystem::exists(puertos); ++i) std::this_thread::sleep_for(50ms);
  std::uint16_t puerto = 0;
  std::ifstream(puertos) >> puerto;
  ASSERT_NE(puerto, 0) << relay.errores();
  const auto base = descriptores_de(relay.pid());

  struct Vista {
    std::size_t con_ociosas = 0;
    bool bienvenida = false;
    std::chrono::milliseconds hasta_bienvenida{};
  };
  const auto v = espacio.en([&] {
    Vista v;
    kit::Runtime rt{std::make_unique<asio::io_context>()};
    std::vector<asio::ip::tcp::socket> ociosas;
    const auto primera = Reloj::now();
    for (unsigned i = 0; i < 300; ++i) {
      asio::ip::tcp::socket s(rt.contexto());
      asio::error_code ec;
      s.open(asio::ip::tcp::v4(), ec);
      s.bind({asio::ip::address_v4(0x7F010001u + i % 10), 0}, ec);
      s.connect({asio::ip::make_address("127.0.0.1"), puerto}, ec);
      ociosas.push_back(std::move(s));
    }
    for (int i = 0; i < 200 && descriptores_de(relay.pid()) < base + 300; ++i) std::this_thread::sleep_for(10ms);
    v.con_ociosas = descriptores_de(relay.pid());
    // Ni un descriptor libre por debajo del tope.
    if (!tavro::pruebas::orden("prlimit --pid " + std::to_string(relay.pid()) + " --nofile=" +
                               std::to_string(v.con_ociosas) + ":2048"))
      return v;
    const auto t0 = Reloj::now();
    const auto plazo = std::chrono::duration_cast<std::chrono::milliseconds>(9s - (t0 - primera));
    ClienteCrudo legitimo(rt.ejecutor());
    const auto semilla = semilla_nueva();
    v.bienvenida = rt.bloquear(kit::con_plazo(plazo, legitimo.entrar(puerto, semilla))).value_or(false);
    v.hasta_bienvenida = std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - t0);
    return v;
  });
  std::printf("[sin descriptores] bienvenida en %lld ms\n", static_cast<long long>(v.hasta_bienvenida.count()));
  EXPECT_GE(v.con_ociosas, base + 300);
  EXPECT_TRUE(v.bienvenida);
  EXPECT_TRUE(relay.vivo()) << relay.errores();
  EXPECT_EQ(relay.errores().find("runtime error"), std::string::npos) << relay.errores();
  EXPECT_EQ(relay.errores().find("Sanitizer"), std::string::npos) << relay.errores();
}

INSTANTIATE_TEST_SUITE_P(Relay, Ociosas,
                         ::testing::Values(Caso{"1100 con el tope de un servicio", 1024, 1024, 1100, 50},
                                           Caso{"5000 con el tope duro más alto", 1024, 16384, 5000, 200}),
                         [](const auto& i) { return i.index == 0 ? std::string("TopeDeServicio") : std::string("TopeDuroAlto"); });

}  // namespace
}  // namespace nexo::relay::pruebas
