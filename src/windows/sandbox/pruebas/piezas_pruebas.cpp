/*
 * Tests the pieces around a launch without starting any process: the environment block, the
 * container name and the exit watcher. The first two are compared with exact text. The watcher
 * tests get a fresh runtime each, and a plain thread plays the part of the one that waits for the
 * process.
 */
#include <gtest/gtest.h>

#include <thread>

#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "windows/sandbox/contenedor.hpp"
#include "windows/sandbox/entorno.hpp"
#include "windows/sandbox/vigia.hpp"

namespace tavro::sandbox {
namespace {

using namespace std::chrono_literals;

TEST(BloqueDeEntorno, OrdenadoPorElNombreEnMayusculasYTerminadoEnDosNul) {
  const Variables v = {{"windir", "C:\\Windows"}, {"TAVRO_LOG", "tavro=debug"}, {"SystemRoot", "C:\\Windows"},
                       {"LOCALAPPDATA", "C:\\local"}, {"SystemDrive", "C:"}};
  // The NULs are added as counted strings, because one written inside a literal would end it
  // during the conversion. Two close the block: one ends the last variable and one ends the list.
  const std::u16string esperado =
      u"LOCALAPPDATA=C:\\local" + std::u16string(1, u'\0') + u"SystemDrive=C:" + std::u16string(1, u'\0') +
      u"SystemRoot=C:\\Windows" + std::u16string(1, u'\0') + u"TAVRO_LOG=tavro=debug" + std::u16string(1, u'\0') +
      u"windir=C:\\Windows" + std::u16string(2, u'\0');
  EXPECT_EQ(bloque_de_entorno(v), esperado);
  EXPECT_EQ(bloque_de_entorno({}), std::u16string(2, u'\0'));
  EXPECT_EQ(entorno_posix({{"TAVRO_LOG", "x"}}), std::vector<std::string>{"TAVRO_LOG=x"});
}

TEST(NombreDelContenedor, DeLaCuentaYSuLimite) {
  auto local_service = nombre_del_contenedor(*windows::Sid::de_texto("S-1-5-19"));
  ASSERT_TRUE(local_service.ok());
  EXPECT_EQ(*local_service, "tavro.red.S-1-5-19");
  EXPECT_EQ(nombre_de_la_regla(*local_service), "Tavro: entrada UDP de tavro.red.S-1-5-19");
  // 10 de "tavro.red." y 55 del SID: uno de más.
  const std::string largo = "S-1-5-21-1111111111-2222222222-3333333333-4044444444-55";
  ASSERT_EQ(largo.size(), 55u);
  auto r = nombre_del_contenedor(*windows::Sid::de_texto(largo));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "el SID de la cuenta es demasiado largo para el AppContainer: tavro.red." + largo);
  // One digit less is still a valid SID, and 10 + 54 = 64 characters is accepted.
  auto justo = nombre_del_contenedor(*windows::Sid::de_texto(largo.substr(0, 54)));
  EXPECT_TRUE(justo.ok());
}

class Vigia : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = kit::crear_runtime();
    ASSERT_TRUE(r.ok());
    runtime_.emplace(std::move(r).valor());
  }
  ResultadoDeEspera esperar(VigiaDeSalida& v) {
    return runtime_->bloquear([](VigiaDeSalida& v) -> kit::Tarea<ResultadoDeEspera> {
      // The limit turns a watcher that never answers into a failed test instead of a hang.
      auto r = co_await kit::con_plazo(30s, v.esperar());
      if (!r) co_return Error::mensaje("nada en 30 s");
      co_return std::move(*r);
    }(v));
  }
  std::optional<kit::Runtime> runtime_;
};

TEST_F(Vigia, LaSalidaQuePublicaOtroHiloYDespuesSePierde) {
  auto [emisor, vigia] = vigia_de_salida(runtime_->ejecutor());
  std::thread hilo([e = std::move(emisor)]() mutable {
    std::this_thread::sleep_for(20ms);
    e.publicar(SalidaDelProceso{3, std::nullopt, {}, false});
    e.soltar();
  });
  auto r = esperar(vigia);
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(r->codigo, 3u);
  // After the join `soltar` has certainly run, so the second wait finds the result already taken
  // and the sender gone.
  hilo.join();
  auto otra = esperar(vigia);
  ASSERT_FALSE(otra.ok());
  EXPECT_EQ(otra.error().texto(), "se perdió la espera");
}

TEST_F(Vigia, UnHiloQueSeVaSinPublicar) {
  auto [emisor, vigia] = vigia_de_salida(runtime_->ejecutor());
  // The join comes before the wait, so the loss must be remembered, not just notified to someone
  // already waiting.
  std::thread([e = std::move(emisor)]() mutable { e.soltar(); }).join();
  auto r = esperar(vigia);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "se perdió la espera");
}

}  // namespace
}  // namespace tavro::sandbox
