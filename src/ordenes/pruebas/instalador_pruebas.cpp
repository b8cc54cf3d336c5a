// `instalador` contra el gestor de servicios modelo, con el reloj virtual.

#include <gtest/gtest.h>

#include "kit/reloj_virtual.hpp"

#include "ordenes/instalador.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_windows/control_servicio_modelo.hpp"
#include "tavro_windows/servicio.hpp"

namespace tavro::ordenes {
namespace {

namespace servicio = windows::servicio;

// El servicio de verdad, arrancado con «olvidar», limpia y se para solo.
class ServicioQueOlvida final : public servicio::ControlDeServicios {
 public:
  // Keeps only a reference, so the model must outlive this object. Every call is forwarded to it,
  // and iniciar alone adds behaviour, which lets tests set up and inspect the model directly.
  explicit ServicioQueOlvida(servicio::ModeloDeServicios& modelo) : m_(modelo) {}
  Resultado<servicio::ManejadorServicio> abrir_gestor() override { return m_.abrir_gestor(); }
  Resultado<servicio::ManejadorServicio> abrir_servicio(servicio::ManejadorServicio g, const std::u16string& n,
                                                        std::uint32_t a) override {
    return m_.abrir_servicio(g, n, a);
  }
  void cerrar(servicio::ManejadorServicio h) override { m_.cerrar(h); }
  // The model starts the service first, so its errors and its record of starts stay as they are.
  // Only the exact list with the single argument "olvidar" then leaves the service stopped; a
  // start with other arguments, or none, leaves it running.
  Hecho iniciar(servicio::ManejadorServicio h, const std::vector<std::u16string>& argumentos) override {
    TAVRO_COMPROBAR(m_.iniciar(h, argumentos));
    // The service is found by its fixed name and not through h, so this class only suits tests
    // that register "tavro".
    if (argumentos == std::vector<std::u16string>{u"olvidar"}) m_.servicio("tavro")->estado = servicio::DETENIDO;
    return {};
  }
  Resultado<servicio::EstadoDelServicio> pedir_parada(servicio::ManejadorServicio h) override {
    return m_.pedir_parada(h);
  }
  Resultado<servicio::EstadoDelServicio> consultar(servicio::ManejadorServicio h) override { return m_.consultar(h); }
  Hecho borrar(servicio::ManejadorServicio h) override { return m_.borrar(h); }
  Hecho configurar(servicio::ManejadorServicio h, const servicio::Configuracion& c) override {
    return m_.configurar(h, c);
  }

 private:
  servicio::ModeloDeServicios& m_;
};

// Each test gets a fresh model with no service registered, a fresh temporary folder and a counter
// at zero. Tests prepare the model, run the command through con and then look at the model again.
class Instalador : public ::testing::Test {
 protected:
  // Puts the command name in front, so con({}) is "instalador" with no action. The environment is
  // rebuilt on each call, while the model, folder and counter persist, so successive calls in a
  // test see each other's effects.
  Resultado<FinDeInstalador> con(std::vector<std::string> palabras) {
    palabras.insert(palabras.begin(), "instalador");
    auto a = proto::Argumentos::analizar(palabras);
    EXPECT_TRUE(a.ok());
    // Goes through olvida_ and not modelo_, since removal needs a service that stops by itself
    // after cleaning. The callback replaces the real registration and only counts.
    EntornoDeInstalador e{{olvida_, rt_}, (carpeta_ / "programa").string(), carpeta_ / "programa" / "activa",
                          [this]() -> Hecho {
                            ++registros_;
                            return {};
                          }};
    return instalador_con(*a, e);
  }

  // The order of these members matters: the model takes the clock of the runtime and olvida_
  // refers to the model, so each must be built before the next and destroyed after it.
  kit::Runtime rt_ = std::move(kit::crear_runtime_virtual().valor());
  servicio::ModeloDeServicios modelo_{rt_.reloj()};
  ServicioQueOlvida olvida_{modelo_};
  pruebas::CarpetaTemporal carpeta_;
  int registros_ = 0;
};

TEST_F(Instalador, PalabrasQueNoSonDelInstaladorDanElUso) {
  // No action, two valid actions together and an unknown word all end in the same usage text.
  for (const auto& palabras : std::vector<std::vector<std::string>>{{}, {"arrancar", "detener"}, {"borrar"}}) {
    const auto r = con(palabras);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), USO_DEL_INSTALADOR);
  }
}

TEST_F(Instalador, DetenerDiceSiParoUnServicioEnMarcha) {
  modelo_.registrar("tavro").estado = servicio::EN_MARCHA;
  auto r = con({"detener"});
  ASSERT_TRUE(r.ok()) << r.error().texto();
  // The result tells a service that was really stopped from one that was already stopped; the
  // second call below finds it stopped and gives plain hecho.
  EXPECT_EQ(*r, FinDeInstalador::servicio_detenido);
  r = con({"detener"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, FinDeInstalador::hecho);
  // olvida_ forwards opening and closing to the model, so its count covers both runs: every handle
  // opened must have been closed.
  EXPECT_EQ(modelo_.manejadores_abiertos(), 0u);
}

// Nothing is registered, and the absence of the service counts as success.
TEST_F(Instalador, QuitarSinServicioNoHaceNada) {
  const auto r = con({"quitar"});
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(*r, FinDeInstalador::hecho);
}

TEST_F(Instalador, QuitarParaArrancaConOlvidarEsperaYBorra) {
  auto& s = modelo_.registrar("tavro");
  s.estado = servicio::EN_MARCHA;
  const auto r = con({"quitar"});
  ASSERT_TRUE(r.ok()) << r.error().texto();
  // Looked up again by name, because s refers to an entry that should be gone by now; null means
  // it was deleted.
  EXPECT_EQ(modelo_.servicio("tavro"), nullptr);
}

TEST_F(Instalador, QuitarUnServicioQueNoLimpiaFalla) {
  // Con el modelo sin más, el servicio arrancado con «olvidar» sigue en marcha.
  auto& s = modelo_.registrar("tavro");
  s.estado = servicio::DETENIDO;
  // Uses the model directly, without the class that stops the service after "olvidar", so the wait
  // for it to stop runs out.
  servicio::Entorno sin_limpieza{modelo_, rt_};
  EntornoDeInstalador e{sin_limpieza, (carpeta_ / "p").string(), carpeta_ / "p" / "activa", [] { return Hecho{}; }};
  const std::vector<std::string> palabras{"instalador", "quitar"};
  const auto r = instalador_con(*proto::Argumentos::analizar(palabras), e);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "el servicio no terminó de limpiar: el servicio no se detuvo a tiempo");
  // A failed cleanup must leave the service registered: deletion comes only after it has stopped.
  ASSERT_NE(modelo_.servicio("tavro"), nullptr);
  // The service was already stopped, so the single start on record is the one that asks it to
  // clean up.
  ASSERT_EQ(modelo_.servicio("tavro")->arranques.size(), 1u);
  EXPECT_EQ(modelo_.servicio("tavro")->arranques[0], std::vector<std::u16string>{u"olvidar"});
}

TEST_F(Instalador, ArrancarSinServicioFallaConSuContexto) {
  const auto r = con({"arrancar"});
  ASSERT_FALSE(r.ok());
  // The cause given by the service manager comes after the text saying which step failed.
  EXPECT_EQ(r.error().texto(), "no se pudo arrancar el servicio: el servicio no existe");
  modelo_.registrar("tavro");
  ASSERT_TRUE(con({"arrancar"}).ok());
  EXPECT_EQ(modelo_.servicio("tavro")->estado, servicio::EN_MARCHA);
  ASSERT_TRUE(con({"arrancar"}).ok());  // ya en marcha cuenta como hecho
}

TEST_F(Instalador, RegistrarSoloConRedActiva) {
  auto r = con({"registrar"});
  ASSERT_TRUE(r.ok()) << r.error().texto();
  // Without an active network the command still succeeds and creates the program folder, but does
  // not call the registration.
  EXPECT_TRUE(std::filesystem::is_directory(carpeta_ / "programa"));
  EXPECT_EQ(registros_, 0);
  // The presence of an active network is read from this file, so writing it is all that changes
  // between the two calls.
  pruebas::escribir_archivo(carpeta_ / "programa" / "activa", "casa\n");
  r = con({"registrar"});
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(registros_, 1);
}

#if !defined(_WIN32)
TEST(InstaladorDelSistema, SinSystemdRegistrarLoDiceYNoFinge) {
  // The test needs a system without systemd, and this directory exists only where systemd is the
  // running init; there, the call below would reach the real service manager.
  if (std::filesystem::exists("/run/systemd/system")) GTEST_SKIP() << "aquí corre systemd";
  const auto e = entorno_de_instalador_del_sistema();
  // Calls the registration of the system environment directly, so neither the model nor the check
  // for an active network takes part.
  const auto r = e.registrar_servicio();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(),
            "este sistema no tiene gestor de servicios (systemd): «tavro arrancar» ejecuta el servicio en primer plano");
}
#endif

}  // namespace
}  // namespace tavro::ordenes
