// Poner la red en marcha tras crearla, importarla o cambiar a ella, contra el
// gestor de servicios modelo.

#include <gtest/gtest.h>

#include "kit/reloj_virtual.hpp"

#include "ordenes/activar_servicio.hpp"
#include "tavro_windows/control_servicio_modelo.hpp"
#include "tavro_windows/servicio.hpp"

namespace tavro::ordenes {
namespace {

namespace servicio = windows::servicio;

// Runs the activation against a model service manager on a virtual clock, so no real service is
// touched. Tests set registrar_falla_ before calling activar and read registros_ and modelo_
// afterwards.
class ActivarServicio : public ::testing::Test {
 protected:
  // Must be declared before modelo_, which takes its clock from this runtime while being
  // constructed.
  kit::Runtime rt_ = std::move(kit::crear_runtime_virtual().valor());
  servicio::ModeloDeServicios modelo_{rt_.reloj()};
  int registros_ = 0;
  bool registrar_falla_ = false;

  // The callback captures this, so the environment must not outlive the fixture. It counts the
  // attempt before deciding whether to fail, which means registros_ includes failed registrations.
  EntornoDeInstalador entorno() {
    return {{modelo_, rt_}, "", {}, [this]() -> Hecho {
              ++registros_;
              if (registrar_falla_) return Error::mensaje("sin permiso");
              modelo_.registrar("tavro");
              return {};
            }};
  }
  // Lo que la activación escribe en la salida estándar y en la de errores.
  std::pair<std::string, std::string> activar(bool por_omision) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    activar_servicio_con(por_omision, entorno());
    auto salida = ::testing::internal::GetCapturedStdout();
    return {salida, ::testing::internal::GetCapturedStderr()};
  }
};

TEST_F(ActivarServicio, ConOtraConfiguracionSoloDiceComoArrancar) {
  const auto [salida, errores] = activar(false);
  EXPECT_EQ(salida, "Arranca la red con: tavro arrancar\n");
  EXPECT_EQ(errores, "");
  // The callback must not run at all here: a zero count shows that nothing was registered behind
  // the printed hint.
  EXPECT_EQ(registros_, 0);
}

TEST_F(ActivarServicio, ConLaPorOmisionRegistraYArrancaUnaVez) {
  const auto [salida, errores] = activar(true);
  EXPECT_EQ(salida, "✓ El servicio tavro está en marcha y arranca solo al encender.\n");
  EXPECT_EQ(errores, "");
  EXPECT_EQ(registros_, 1);
  // Fatal on purpose, because the next line dereferences the pointer.
  ASSERT_NE(modelo_.servicio("tavro"), nullptr);
  EXPECT_EQ(modelo_.servicio("tavro")->arranques.size(), 1u);
}

TEST_F(ActivarServicio, UnFalloSeExplicaYNoFallaALaOrden) {
  registrar_falla_ = true;
  // The reason goes to standard error and the manual command to standard output, so each stream is
  // checked separately; the command depends on the platform.
  const auto [salida, errores] = activar(true);
  EXPECT_EQ(errores, "no se pudo activar el servicio: sin permiso\n");
#if defined(_WIN32)
  EXPECT_EQ(salida, "Arráncalo con: sc.exe start tavro (en una terminal de administrador)\n");
#else
  EXPECT_EQ(salida, "Arráncalo con: tavro arrancar (como root)\n");
#endif
}

}  // namespace
}  // namespace tavro::ordenes
