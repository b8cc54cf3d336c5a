// El vigilante del perfil de red frente a una lista de redes falsa.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "tavro_windows/perfil_red.hpp"
#include "tavro_windows/perfil_red_modelo.hpp"

namespace tavro::windows {
namespace {

const GuidAdaptador TUN{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
const GuidAdaptador OTRO{{9}};

// Collects the watcher's reports as text. The mutex is needed because the callback can run on
// another thread, as in the last test, while the test reads the list.
class Perfil : public ::testing::Test {
 protected:
  // The callback keeps a pointer to the fixture, so a watcher must not outlive it.
  InformePerfil informe() {
    return [this](const Hecho& h) {
      std::lock_guard g(m);
      informes.push_back(h.ok() ? "cambiado" : h.error().texto());
    };
  }
  std::vector<std::string> vistos() {
    std::lock_guard g(m);
    return informes;
  }
  // Runs after the test body has destroyed its watcher, so any apartment or subscription still
  // counted here was leaked by the stop path.
  void TearDown() override {
    EXPECT_EQ(redes.apartamentos(), 0) << "COM sin dejar";
    EXPECT_EQ(redes.suscritos(), 0u) << "receptor sin quitar";
  }
  ModeloDeRedes redes;
  std::mutex m;
  std::vector<std::string> informes;
};

TEST_F(Perfil, PoneLaRedPrivadaAlEmpezarYTrasCadaEvento) {
  redes.poner_redes({{OTRO, CATEGORIA_PUBLICA}, {TUN, CATEGORIA_PUBLICA}});
  {
    // The watcher lives until the end of this block; the event sent after it must find no
    // listener. The checks don't wait, so the first attempt must be complete when the start
    // returns.
    auto v = VigilantePerfil::arrancar(redes, informe(), TUN);
    ASSERT_TRUE(v.ok()) << v.error().texto();
    EXPECT_EQ(redes.categoria_de(TUN), CATEGORIA_PRIVADA);
    EXPECT_EQ(redes.categoria_de(OTRO), CATEGORIA_PUBLICA);  // solo la del adaptador
    EXPECT_EQ(vistos(), std::vector<std::string>{"cambiado"});
    // Ya privada: sin informe.
    redes.conectividad_cambiada();
    EXPECT_EQ(vistos().size(), 1u);
    // Windows la vuelve pública: el siguiente aviso la devuelve.
    redes.poner_redes({{TUN, CATEGORIA_PUBLICA}});
    // The same holds for events: by the time the call returns, the category is already corrected
    // and the second report is in the list.
    redes.propiedad_cambiada();
    EXPECT_EQ(redes.categoria_de(TUN), CATEGORIA_PRIVADA);
    EXPECT_EQ(vistos().size(), 2u);
    // Borrar una red no hace nada.
    redes.poner_redes({{TUN, CATEGORIA_DOMINIO}});
    redes.red_borrada();
    EXPECT_EQ(redes.categoria_de(TUN), CATEGORIA_DOMINIO);
  }
  // Parado: ya nadie escucha.
  redes.red_anadida();
  EXPECT_EQ(redes.categoria_de(TUN), CATEGORIA_DOMINIO);
}

TEST_F(Perfil, SinConexionTodaviaNoInformaYLuegoLaPone) {
  auto v = VigilantePerfil::arrancar(redes, informe(), TUN);
  ASSERT_TRUE(v.ok());
  // An adapter that is not yet in the list of networks is neither an error nor a change, so
  // nothing is reported.
  EXPECT_TRUE(vistos().empty());
  redes.poner_redes({{TUN, CATEGORIA_PUBLICA}});
  redes.red_anadida();
  EXPECT_EQ(redes.categoria_de(TUN), CATEGORIA_PRIVADA);
  EXPECT_EQ(vistos(), std::vector<std::string>{"cambiado"});
}

TEST_F(Perfil, CambioNegadoSeInformaCadaVezYSigue) {
  redes.poner_redes({{TUN, CATEGORIA_PUBLICA}});
  redes.negar_cambio(true);
  auto v = VigilantePerfil::arrancar(redes, informe(), TUN);
  ASSERT_TRUE(v.ok());
  redes.conectividad_cambiada();
  const auto i = vistos();
  // One failure from the start and one from the event. The second is reported even though its text
  // is the same, and the watcher stays subscribed, as the later success shows.
  ASSERT_EQ(i.size(), 2u);
  EXPECT_NE(i[0].find("os error 5"), std::string::npos) << i[0];
  EXPECT_EQ(i[0], i[1]);
  redes.negar_cambio(false);
  redes.propiedad_cambiada();
  EXPECT_EQ(vistos().back(), "cambiado");
}

TEST_F(Perfil, ErroresDeArranque) {
  using Op = ModeloDeRedes::Operacion;
  const std::int32_t NO_REGISTRADA = static_cast<std::int32_t>(0x80040154);  // REGDB_E_CLASSNOTREG
  // Breaks one startup step at a time. Whatever was done before the failing step must be undone,
  // hence the apartment count of zero, and the fault is cleared so the next round meets only its
  // own.
  for (auto op : {Op::entrar, Op::nuevo_gestor, Op::suscribir}) {
    redes.fallar(op, NO_REGISTRADA);
    auto v = VigilantePerfil::arrancar(redes, informe(), TUN);
    ASSERT_FALSE(v.ok());
    // This HRESULT is not a wrapped Win32 code, so it is kept whole.
    EXPECT_EQ(v.error().externo().codigo_sistema, NO_REGISTRADA);
    EXPECT_EQ(redes.apartamentos(), 0);
    redes.fallar(op, 0);
  }
  // Un fallo del primer intento no impide arrancar: se informa.
  redes.fallar(Op::conexiones, NO_REGISTRADA);
  auto v = VigilantePerfil::arrancar(redes, informe(), TUN);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(vistos().size(), 1u);
}

TEST_F(Perfil, UnMensajeDeParadaTambienPara) {
  // One channel brings the startup result out of the thread and the other takes the stop request
  // in.
  auto [inicio, inicio_rx] = interno::canal<Hecho>();
  auto [parada, parada_rx] = interno::canal<Nada>();
  // The lambda is mutable because it moves its channel ends onward. The sending end of the stop
  // channel stays in the test until after the join, so it is the message that ends the thread, not
  // a closed channel.
  std::thread hilo([&, i = std::move(inicio), p = std::move(parada_rx)]() mutable {
    vigilar_perfil_de_red(redes, std::move(i), std::move(p), informe(), TUN);
  });
  // Waits until the watcher is running, so the stop is received by an active loop and not during
  // startup.
  ASSERT_TRUE(inicio_rx.recibir().value().ok());
  parada.enviar(Nada{});
  hilo.join();
  EXPECT_EQ(redes.apartamentos(), 0);
}

}  // namespace
}  // namespace tavro::windows
