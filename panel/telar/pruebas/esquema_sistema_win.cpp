// El esquema de color en Windows contra el registro (bajo Wine, el del
// prefijo de las pruebas): la prueba escribe AppsUseLightTheme en la clave
// de personalización como lo haría la configuración de Windows y la deja
// como estaba al acabar.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "esquema_prueba.hpp"

namespace telar {

namespace prueba {
namespace {

constexpr const wchar_t* kClave = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* kValor = L"AppsUseLightTheme";

// La clave con el valor que tenía, para dejarlo igual al final.
class ClaveDePrueba {
 public:
  ClaveDePrueba() {
    DWORD como = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kClave, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k_, &como) != ERROR_SUCCESS) {
      k_ = nullptr;
      return;
    }
    creada_ = como == REG_CREATED_NEW_KEY;
    DWORD tipo = 0;
    DWORD tam = sizeof(antes_);
    tenia_ = RegQueryValueExW(k_, kValor, nullptr, &tipo, antes_, &tam) == ERROR_SUCCESS;
    tipo_ = tipo;
    tam_ = tam;
  }
  ~ClaveDePrueba() {
    if (!k_) return;
    if (tenia_) RegSetValueExW(k_, kValor, 0, tipo_, antes_, tam_);
    else RegDeleteValueW(k_, kValor);
    RegCloseKey(k_);
    if (creada_) RegDeleteKeyW(HKEY_CURRENT_USER, kClave);
  }
  ClaveDePrueba(const ClaveDePrueba&) = delete;
  ClaveDePrueba& operator=(const ClaveDePrueba&) = delete;
  bool valida() const { return k_ != nullptr; }

  bool dword(DWORD v) {
    return RegSetValueExW(k_, kValor, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS;
  }
  bool cadena(const wchar_t* s) {
    const DWORD tam = static_cast<DWORD>((wcslen(s) + 1) * sizeof(wchar_t));
    return RegSetValueExW(k_, kValor, 0, REG_SZ, reinterpret_cast<const BYTE*>(s), tam) == ERROR_SUCCESS;
  }
  bool quitar() { return RegDeleteValueW(k_, kValor) == ERROR_SUCCESS; }

 private:
  HKEY k_ = nullptr;
  bool creada_ = false, tenia_ = false;
  DWORD tipo_ = 0, tam_ = 0;
  BYTE antes_[256] = {};
};

class SistemaRegistro final : public SistemaDePrueba {
 public:
  OrigenEsquema origen() const override { return {}; }
  void poner(EsquemaColor e) override { ASSERT_TRUE(clave.dword(e == EsquemaColor::Oscuro ? 0 : 1)); }
  ClaveDePrueba clave;
};

}  // namespace

std::unique_ptr<SistemaDePrueba> sistema_de_prueba(EsquemaColor inicial, std::string& por_que) {
  auto s = std::make_unique<SistemaRegistro>();
  if (!s->clave.valida() || !s->clave.dword(inicial == EsquemaColor::Oscuro ? 0 : 1)) {
    por_que = "no se pudo escribir la clave de personalización";
    return nullptr;
  }
  return s;
}

}  // namespace prueba

namespace {

// Lo que hay en la clave y lo que se entiende: solo el DWORD 0 es oscuro.
TEST(EsquemaWindows, ValoresDelRegistro) {
  prueba::ClaveDePrueba clave;
  ASSERT_TRUE(clave.valida());
  const struct {
    const char* que;
    std::function<bool()> poner;
    EsquemaColor esperado;
  } filas[] = {
      {"0", [&] { return clave.dword(0); }, EsquemaColor::Oscuro},
      {"1", [&] { return clave.dword(1); }, EsquemaColor::Claro},
      {"2", [&] { return clave.dword(2); }, EsquemaColor::Claro},
      {"0xFFFFFFFF", [&] { return clave.dword(0xFFFFFFFF); }, EsquemaColor::Claro},
      {"cadena \"0\"", [&] { return clave.cadena(L"0"); }, EsquemaColor::Claro},
      {"sin valor", [&] { return clave.quitar(); }, EsquemaColor::Claro},
  };
  for (const auto& f : filas) {
    ASSERT_TRUE(f.poner()) << f.que;
    EXPECT_EQ(leer_esquema_sistema(), f.esperado) << f.que;
  }
}

// reg.exe con esos argumentos: otro proceso que cambia la clave, como la
// configuración de Windows. Verdadero si acabó bien.
bool reg_exe(std::wstring argumentos) {
  std::wstring linea = L"reg.exe " + argumentos;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, linea.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return false;
  DWORD codigo = 1;
  const bool acabo = WaitForSingleObject(pi.hProcess, 120'000) == WAIT_OBJECT_0 && GetExitCodeProcess(pi.hProcess, &codigo);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return acabo && codigo == 0;
}

// El seguidor sigue al valor también cuando desaparece y vuelve, y cuando lo
// cambia otro proceso.
TEST(EsquemaWindows, ElSeguidorVeQuitarYVolverElValor) {
  prueba::ClaveDePrueba clave;
  ASSERT_TRUE(clave.valida());
  ASSERT_TRUE(clave.dword(0));
  prueba::Llegadas llegadas;
  auto seguidor = seguir_esquema_sistema([&](EsquemaColor e) { llegadas.dar(e); });
  EXPECT_EQ(llegadas.esperar(1), EsquemaColor::Oscuro);
  ASSERT_TRUE(clave.quitar());
  EXPECT_EQ(llegadas.esperar(2), EsquemaColor::Claro);
  ASSERT_TRUE(clave.dword(0));
  EXPECT_EQ(llegadas.esperar(3), EsquemaColor::Oscuro);
  const std::wstring valor = std::wstring(L"add \"HKCU\\") + prueba::kClave + L"\" /v " + prueba::kValor + L" /t REG_DWORD /f /d ";
  ASSERT_TRUE(reg_exe(valor + L"1"));
  EXPECT_EQ(llegadas.esperar(4), EsquemaColor::Claro);
  ASSERT_TRUE(reg_exe(valor + L"0"));
  EXPECT_EQ(llegadas.esperar(5), EsquemaColor::Oscuro);
}

}  // namespace
}  // namespace telar
