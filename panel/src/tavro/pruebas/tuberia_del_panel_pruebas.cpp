// Las tuberías del panel: el nombre de una que ya existe no se vuelve a
// crear (la primera instancia), así que nadie puede adelantarse con el
// mismo nombre; y una tubería cerrada deja de esperar a su cliente.

#include <gtest/gtest.h>

#include "kit/runtime.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/hex.hpp"
#include "tavro_pruebas/wine.hpp"
#include "tavro_windows/seguridad.hpp"
#include "windows/sistema/tuberia_del_panel.hpp"

namespace panel::sistema {
namespace {

::tavro::windows::DescriptorSeguridad descriptor() {
  auto token = ::tavro::windows::token_del_proceso();
  EXPECT_TRUE(token.ok());
  auto usuario = ::tavro::windows::usuario_del_token(*token);
  EXPECT_TRUE(usuario.ok());
  auto d = ::tavro::windows::DescriptorSeguridad::con_permisos(
      {{std::move(usuario).valor(), ::tavro::windows::GENERICO_LECTURA_ESCRITURA}}, false);
  EXPECT_TRUE(d.ok());
  return std::move(d).valor();
}

std::string id_al_azar() {
  std::uint8_t azar[16];
  ::tavro::bytes_al_azar(azar);
  return ::tavro::a_hex(azar);
}

TEST(TuberiaDelPanel, UnNombreQueYaExisteNoSeCreaOtraVez) {
  TAVRO_OMITIR_BAJO_WINE(::tavro::pruebas::Facilidad::primera_instancia_de_tuberia);
  auto rt = kit::crear_runtime();
  ASSERT_TRUE(rt.ok());
  const std::string id = id_al_azar();
  const auto d = descriptor();
  auto primera = TuberiaDelPanel::crear(rt->ejecutor(), d, id, 's');
  ASSERT_TRUE(primera.ok()) << primera.error().texto();
  EXPECT_FALSE(TuberiaDelPanel::crear(rt->ejecutor(), d, id, 's').ok());
  // Otro sufijo es otra tubería.
  EXPECT_TRUE(TuberiaDelPanel::crear(rt->ejecutor(), d, id, 'r').ok());
}

TEST(TuberiaDelPanel, CerrarlaAcabaLaEsperaDeSuClienteSinCliente) {
  auto rt = kit::crear_runtime();
  ASSERT_TRUE(rt.ok());
  auto t = TuberiaDelPanel::crear(rt->ejecutor(), descriptor(), id_al_azar(), 'e');
  ASSERT_TRUE(t.ok()) << t.error().texto();
  auto tuberia = std::move(t).valor();
  EXPECT_FALSE(tuberia->cliente_llegado());
  auto hecho = rt->bloquear([](std::shared_ptr<TuberiaDelPanel> p) -> kit::Tarea<::tavro::Hecho> {
    auto ejecutor = co_await asio::this_coro::executor;
    asio::post(ejecutor, [p] { p->cerrar(); });
    co_return co_await p->esperar_cliente();
  }(tuberia));
  EXPECT_FALSE(hecho.ok());
}

}  // namespace
}  // namespace panel::sistema
