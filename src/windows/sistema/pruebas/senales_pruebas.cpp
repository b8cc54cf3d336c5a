#include <gtest/gtest.h>

#include <thread>

#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "windows/sistema/senales.hpp"
#include "windows/sistema/senales_interno.hpp"

namespace tavro::sistema {
namespace {

using namespace std::chrono_literals;

// La bandera de parada es de todo el proceso y no se quita nunca: lo que la
// pone corre en un proceso aparte (senales_pruebas_linux.cpp). Aquí, la
// recarga y los eventos de la consola.
class Senales : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = kit::crear_runtime();
    ASSERT_TRUE(r.ok());
    runtime_.emplace(std::move(r).valor());
    auto o = escuchar_senales_de_parada(runtime_->ejecutor());
    ASSERT_TRUE(o.ok()) << o.error().texto();
    oyentes_.emplace(std::move(o).valor());
  }
  void TearDown() override {
    oyentes_.reset();
    runtime_.reset();
  }
  // true recarga, false parada, nada si no llegó nada en un rato.
  std::optional<bool> esperar(std::chrono::milliseconds plazo = 200ms) {
    return runtime_->bloquear([](OyentesDeParada& o, std::chrono::milliseconds p) -> kit::Tarea<std::optional<bool>> {
      co_return co_await kit::con_plazo(p, esperar_senal(o));
    }(*oyentes_, plazo));
  }
  std::optional<kit::Runtime> runtime_;
  std::optional<OyentesDeParada> oyentes_;
};

TEST_F(Senales, DosRecargasSinNadieEsperandoSonUna) {
  al_recargar_servicio();
  al_recargar_servicio();
  EXPECT_EQ(esperar(), std::optional<bool>(true));
  EXPECT_EQ(esperar(), std::nullopt);
}

TEST_F(Senales, UnaRecargaDesdeOtroHiloDespiertaALaEspera) {
  std::thread otro([] {
    std::this_thread::sleep_for(50ms);
    al_recargar_servicio();
  });
  EXPECT_EQ(esperar(30s), std::optional<bool>(true));
  otro.join();
}

TEST_F(Senales, CadaEventoDeLaConsolaEsUnaParada) {
  for (const auto evento : {EventoDeConsola::ctrl_c, EventoDeConsola::cierre, EventoDeConsola::apagado}) {
    SCOPED_TRACE(static_cast<int>(evento));
    EXPECT_TRUE(avisar_evento_de_consola(evento));
    EXPECT_EQ(esperar(), std::optional<bool>(false));
    EXPECT_EQ(esperar(), std::nullopt);
  }
  // Dos seguidos: cada espera se lleva uno; los oyentes guardan su posición.
  avisar_evento_de_consola(EventoDeConsola::ctrl_c);
  avisar_evento_de_consola(EventoDeConsola::ctrl_c);
  EXPECT_EQ(esperar(), std::optional<bool>(false));
  EXPECT_EQ(esperar(), std::optional<bool>(false));
  EXPECT_EQ(esperar(), std::nullopt);
}

TEST_F(Senales, SinOyentesNadieOyeLaConsola) {
  oyentes_.reset();
  EXPECT_FALSE(avisar_evento_de_consola(EventoDeConsola::ctrl_c));
}

}  // namespace
}  // namespace tavro::sistema
