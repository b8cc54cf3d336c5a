// El servicio `tavro` contra el gestor de servicios del sistema (también el
// de Wine): registrarlo, configurarlo, arrancarlo con un argumento, detenerlo
// y borrarlo con el cliente de control_servicio, mientras el anfitrión de
// servicio.hpp lo atiende. El servicio es este mismo ejecutable: el gestor lo
// lanza con un filtro que solo corre el cuerpo de abajo.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tavro_pruebas/wine.hpp"
#include "tavro_windows/control_servicio.hpp"
#include "tavro_windows/servicio.hpp"

namespace tavro::windows {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const wchar_t* CUERPO = L"ServicioScm.DISABLED_CuerpoDelServicio";

HANDLE evento_de_parada() {
  static const HANDLE h = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return h;
}
void al_detener() { ::SetEvent(evento_de_parada()); }

// Solo lo corre el gestor de servicios (ver abajo): escribe sus argumentos en
// el archivo que llega como último argumento y espera la parada.
TEST(ServicioScm, DISABLED_CuerpoDelServicio) {
  auto r = servicio::ejecutar(servicio::NOMBRE, [](std::optional<std::vector<std::string>> args) -> Hecho {
    if (!args || args->empty()) return Error::mensaje("el servicio arrancó sin argumentos");
    {
      std::ofstream salida(fs::u8path(args->back()), std::ios::binary);
      salida << "en marcha";
      for (const auto& a : *args) salida << ' ' << a;
    }
    if (::WaitForSingleObject(evento_de_parada(), 60000) != WAIT_OBJECT_0)
      return Error::mensaje("nadie detuvo el servicio");
    return {};
  }, al_detener, nullptr);
  EXPECT_TRUE(r.ok()) << r.error().texto();
}

std::wstring ruta_del_ejecutable() {
  std::wstring exe(32768, L'\0');
  exe.resize(::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size())));
  return exe;
}

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Registra el servicio `tavro` con este ejecutable y lo borra al final, pase
// lo que pase en medio.
class ServicioRegistrado : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto ya = servicio::existe();
    ASSERT_TRUE(ya.ok()) << ya.error().texto();
    if (*ya) GTEST_SKIP() << "el servicio tavro ya está registrado en este equipo";
    gestor_ = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE | SC_MANAGER_CONNECT);
    if (gestor_ == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED)
      GTEST_SKIP() << "registrar un servicio pide un administrador";
    ASSERT_NE(gestor_, nullptr) << ::GetLastError();
    const std::wstring linea = L"\"" + ruta_del_ejecutable() + L"\" --gtest_filter=" + CUERPO +
                               L" --gtest_also_run_disabled_tests --tavro-sin-resultados";
    registrado_ = ::CreateServiceW(gestor_, L"tavro", L"Tavro (prueba)", SERVICE_ALL_ACCESS,
                                   SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                   linea.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(registrado_, nullptr) << ::GetLastError();
  }
  void TearDown() override {
    if (registrado_ != nullptr) {
      SERVICE_STATUS estado{};
      ::ControlService(registrado_, SERVICE_CONTROL_STOP, &estado);
      ::DeleteService(registrado_);
      ::CloseServiceHandle(registrado_);
    }
    if (gestor_ != nullptr) ::CloseServiceHandle(gestor_);
  }
  servicio::ManejadorServicio manejador() const { return reinterpret_cast<servicio::ManejadorServicio>(registrado_); }
  // Tras borrarlo: el gestor lo quita cuando se cierra el último manejador.
  void soltar() {
    ::CloseServiceHandle(registrado_);
    registrado_ = nullptr;
  }

  SC_HANDLE gestor_ = nullptr;
  SC_HANDLE registrado_ = nullptr;
};

TEST_F(ServicioRegistrado, ArrancarConArgumentoDetenerYBorrar) {
  auto existe = servicio::existe();
  ASSERT_TRUE(existe.ok()) << existe.error().texto();
  EXPECT_TRUE(*existe);

  wchar_t tmp[MAX_PATH + 1];
  ASSERT_GT(::GetTempPathW(MAX_PATH + 1, tmp), 0u);
  const fs::path senal = fs::path(tmp) / (L"tavro-servicio-" + std::to_wstring(::GetCurrentProcessId()));
  fs::remove(senal);
  const std::string senal_utf8 = reinterpret_cast<const char*>(senal.u8string().c_str());
  auto arrancado = servicio::arrancar(senal_utf8);
  ASSERT_TRUE(arrancado.ok()) << arrancado.error().texto();
  // El cuerpo corre dentro del servicio cuando escribe su archivo.
  std::string visto;
  for (auto limite = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < limite;) {
    visto = leer(senal);
    if (!visto.empty()) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(visto, "en marcha " + senal_utf8);
  // Arrancar lo que ya está en marcha no es un error.
  EXPECT_TRUE(servicio::arrancar(senal_utf8).ok());

  auto detenido = servicio::detener();
  ASSERT_TRUE(detenido.ok()) << detenido.error().texto();
  EXPECT_TRUE(*detenido);
  EXPECT_TRUE(servicio::esperar_detenido().ok());
  auto otra_vez = servicio::detener();
  ASSERT_TRUE(otra_vez.ok()) << otra_vez.error().texto();
  EXPECT_FALSE(*otra_vez);  // ya no había nada en marcha

  ASSERT_TRUE(servicio::borrar().ok());
  soltar();
  existe = servicio::existe();
  ASSERT_TRUE(existe.ok()) << existe.error().texto();
  EXPECT_FALSE(*existe);
  fs::remove(senal);
}

TEST_F(ServicioRegistrado, Configurar) {
  TAVRO_OMITIR_BAJO_WINE(tavro::pruebas::Facilidad::configuracion_de_servicio);
  auto configurado = servicio::configurar(servicio::entorno_del_sistema(), manejador(), "Tavro de prueba",
                                          {"SeChangeNotifyPrivilege", "SeImpersonatePrivilege"});
  ASSERT_TRUE(configurado.ok()) << configurado.error().texto();
  std::vector<std::uint64_t> bufer(1024);
  DWORD n = 0;
  const auto leer2 = [&](DWORD nivel) {
    return ::QueryServiceConfig2W(registrado_, nivel, reinterpret_cast<BYTE*>(bufer.data()),
                                  static_cast<DWORD>(bufer.size() * 8), &n) != FALSE;
  };
  ASSERT_TRUE(leer2(SERVICE_CONFIG_DESCRIPTION)) << ::GetLastError();
  EXPECT_EQ(std::wstring(reinterpret_cast<SERVICE_DESCRIPTIONW*>(bufer.data())->lpDescription), L"Tavro de prueba");
  ASSERT_TRUE(leer2(SERVICE_CONFIG_SERVICE_SID_INFO)) << ::GetLastError();
  EXPECT_EQ(reinterpret_cast<SERVICE_SID_INFO*>(bufer.data())->dwServiceSidType, 1u);
  ASSERT_TRUE(leer2(SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO)) << ::GetLastError();
  const wchar_t* privilegios = reinterpret_cast<SERVICE_REQUIRED_PRIVILEGES_INFOW*>(bufer.data())->pmszRequiredPrivileges;
  EXPECT_EQ(std::wstring(privilegios), L"SeChangeNotifyPrivilege");
  EXPECT_EQ(std::wstring(privilegios + wcslen(privilegios) + 1), L"SeImpersonatePrivilege");
}

}  // namespace
}  // namespace tavro::windows
