// La carga de Wintun. Bajo Wine no hay controlador ni biblioteca: lo que se
// prueba es que el fallo dice qué falta y dónde se buscó, y que la ruta que
// da el monitor es la única en la que se busca.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "kit/runtime.hpp"
#include "tavro_windows/texto.hpp"
#include "tunel/interfaz/interfaz.hpp"

namespace tavro::interfaz {
namespace {

std::string carpeta_del_ejecutable() {
  wchar_t ruta[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameW(nullptr, ruta, MAX_PATH);
  std::string r = windows::de_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(ruta), n));
  return r.substr(0, r.find_last_of('\\'));
}

std::string carpeta_del_sistema() {
  wchar_t ruta[MAX_PATH] = {};
  const UINT n = ::GetSystemDirectoryW(ruta, MAX_PATH);
  return windows::de_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(ruta), n));
}

class CargaDeWintun : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = kit::crear_runtime();
    ASSERT_TRUE(r.ok());
    runtime_.emplace(std::move(r).valor());
  }
  Error fallo_con(std::string biblioteca) {
    AjustesInterfaz a;
    a.nombre = "tavro0";
    a.biblioteca = std::move(biblioteca);
    a.ipv6 = {*DireccionIp::de_texto("fd11:2233:4455:6677::1"), 48};
    auto r = crear_interfaz(a, runtime_->ejecutor());
    EXPECT_FALSE(r.ok());
    return r.ok() ? Error::mensaje("se creó") : std::move(r).error();
  }
  std::optional<kit::Runtime> runtime_;
};

TEST_F(CargaDeWintun, SinLaBibliotecaElErrorLaNombraConSuRuta) {
  const auto ruta = carpeta_del_ejecutable() + "\\wintun.dll";
  const auto e = fallo_con(ruta);
  const std::string esperado =
      "no se pudo cargar wintun.dll desde «" + ruta + "» (se descarga de wintun.net y va junto a tavro.exe): ";
  EXPECT_EQ(e.texto().substr(0, esperado.size()), esperado) << e.texto();
  // Debajo, el error del sistema (el módulo no se encontró).
  EXPECT_EQ(e.codigo_de_sistema(), ERROR_MOD_NOT_FOUND) << e.texto();
}

TEST_F(CargaDeWintun, UnaRutaQueNoEsCompletaNoSeBuscaEnOtrasCarpetas) {
  const auto e = fallo_con("wintun.dll");
  EXPECT_EQ(e.texto(), "no se pudo cargar wintun.dll desde «wintun.dll»: la ruta no es completa");
  EXPECT_EQ(e.categoria(), Categoria::entrada_invalida);
}

// Una biblioteca que se carga pero no es Wintun: se dice qué función falta.
TEST_F(CargaDeWintun, UnaBibliotecaQueNoEsWintunDiceQueLeFalta) {
  const auto ruta = carpeta_del_sistema() + "\\kernel32.dll";
  const auto e = fallo_con(ruta);
  EXPECT_EQ(e.texto(), "wintun.dll desde «" + ruta + "» no tiene la función WintunCreateAdapter");
}

}  // namespace
}  // namespace tavro::interfaz
