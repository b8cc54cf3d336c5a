// La regla de la NRPT en el registro de Windows.

#include <windows.h>

#include "nombres/registro_nrpt.hpp"
#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::nombres {

namespace {

// wchar_t is 16 bits wide on Windows, so the UTF-16 text is passed without converting it. The
// pointer lives only as long as the string, which is why callers keep theirs in a local.
const wchar_t* ancho(const std::u16string& u) { return reinterpret_cast<const wchar_t*>(u.c_str()); }

// Una clave abierta que se cierra con su valor.
class ClaveAbierta final : public windows::ClaveRegistro {
 public:
  explicit ClaveAbierta(HKEY h) : h_(h), valores_(h) {}
  ~ClaveAbierta() override { ::RegCloseKey(h_); }
  // A copy would close the same handle a second time.
  ClaveAbierta(const ClaveAbierta&) = delete;
  ClaveAbierta& operator=(const ClaveAbierta&) = delete;
  Hecho poner_valor(const std::u16string& nombre, std::uint32_t tipo, std::span<const std::uint8_t> datos) override {
    return valores_.poner_valor(nombre, tipo, datos);
  }

 private:
  HKEY h_;
  windows::ClaveDeWindows valores_;
};

class RegistroDeWindows final : public RegistroMaquina {
 public:
  Resultado<std::unique_ptr<windows::ClaveRegistro>> crear_volatil(std::string_view ruta) override {
    const auto r = windows::a_utf16(ruta);
    HKEY h = nullptr;
    // This also opens a key that already exists, with its values intact. The volatile option
    // applies only to a key created here, which is then gone after a restart.
    const LSTATUS s = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, ancho(r), 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE,
                                        nullptr, &h, nullptr);
    if (s != ERROR_SUCCESS) return windows::error_win32(s);
    return std::unique_ptr<windows::ClaveRegistro>(std::make_unique<ClaveAbierta>(h));
  }

  Resultado<bool> borrar_arbol(std::string_view ruta) override {
    const auto r = windows::a_utf16(ruta);
    // Given a subkey name, this removes that key as well as everything below it.
    const LSTATUS s = ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, ancho(r));
    // A key that was not there is an answer, not a failure.
    if (s == ERROR_FILE_NOT_FOUND) return false;
    if (s != ERROR_SUCCESS) return windows::error_win32(s);
    return true;
  }

  Resultado<std::uint32_t> subclaves(std::string_view ruta) override {
    const auto r = windows::a_utf16(ruta);
    HKEY h = nullptr;
    LSTATUS s = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ancho(r), 0, KEY_READ, &h);
    if (s != ERROR_SUCCESS) return windows::error_win32(s);
    DWORD n = 0;
    // The status waits in s until the handle is closed, so a failed query does not leak it.
    s = ::RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
    ::RegCloseKey(h);
    if (s != ERROR_SUCCESS) return windows::error_win32(s);
    return std::uint32_t{n};
  }
};

// Built on first use and kept until the program ends, so the reference given to DestinoRegistro
// stays valid.
RegistroDeWindows& registro_de_la_maquina() {
  static RegistroDeWindows registro;
  return registro;
}

}  // namespace

// The interface name is ignored because the registry used here belongs to the whole machine.
std::unique_ptr<DestinoRegla> destino_del_sistema(std::string_view) {
  return std::make_unique<DestinoRegistro>(registro_de_la_maquina());
}

bool nrpt_por_directiva() { return nrpt_por_directiva(registro_de_la_maquina()); }

}  // namespace tavro::nombres
