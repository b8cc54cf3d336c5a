/*
 * Gives panel::arranque its Windows pieces: default locations, program arguments, resolved paths
 * and file contents. Callers handle UTF-8 only; ancho widens paths going into the W calls, and
 * estrecho narrows what comes back, rejecting malformed UTF-16 instead of replacing it. The
 * functions share no state. Failures return as an empty optional, a Resultado error or a Lectura
 * kind.
 */
#include <windows.h>
#include <shellapi.h>

#include "panel/sistema_del_panel.hpp"
#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"

namespace panel::arranque {
namespace {

std::wstring ancho(const std::string& s) {
  const std::u16string u = ::tavro::windows::a_utf16(s);
  return std::wstring(u.begin(), u.end());
}

// Texto UTF-8 de UTF-16; nada si el UTF-16 está mal formado.
std::optional<std::string> estrecho(const wchar_t* s, std::size_t n) {
  const int largo = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, s, static_cast<int>(n), nullptr, 0, nullptr,
                                        nullptr);
  // A zero length is an error only when there was input: the API also returns 0 for n = 0, and
  // that case must give an empty string.
  if (largo <= 0 && n > 0) return std::nullopt;
  std::string r(static_cast<std::size_t>(largo), '\0');
  if (largo > 0)
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, s, static_cast<int>(n), r.data(), largo, nullptr, nullptr);
  return r;
}

std::string texto_del_error(DWORD codigo) { return ::tavro::windows::descripcion_del_sistema(codigo); }

}  // namespace

const char* configuracion_por_omision() { return "C:\\ProgramData\\Tavro\\tavro.conf"; }
const char* tuberia_por_omision() { return "\\\\.\\pipe\\tavro"; }
const char* nombre_del_programa() { return "tavro.exe"; }
char separador() { return '\\'; }

std::optional<std::vector<std::string>> argumentos(int, char**) {
  // La línea de órdenes del sistema, partida con las reglas de Windows.
  int n = 0;
  LPWSTR* a = CommandLineToArgvW(GetCommandLineW(), &n);
  // A failed split gives an empty list, while nullopt is kept for an argument that is not valid
  // UTF-16.
  if (!a) return std::vector<std::string>{};
  std::vector<std::string> r;
  bool bien = true;
  for (int i = 1; i < n && bien; ++i) {
    auto s = estrecho(a[i], wcslen(a[i]));
    if (s) r.push_back(std::move(*s));
    else bien = false;
  }
  LocalFree(a);
  if (!bien) return std::nullopt;
  return r;
}

::tavro::Resultado<std::string> resolver(const std::string& ruta) {
  // Abrir el archivo y pedir su ruta final sigue los enlaces; una ruta que no
  // existe falla aquí, como debe.
  HANDLE h = CreateFileW(ancho(ruta).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::tavro::windows::error_win32(GetLastError());
  std::wstring b(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, b.data(), static_cast<DWORD>(b.size()), FILE_NAME_NORMALIZED);
  // On success n excludes the terminator; when the buffer is short it is the size needed,
  // terminator included. A 300-character path gives 301, and the retry uses 302.
  if (n >= b.size()) {
    b.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, b.data(), static_cast<DWORD>(b.size()), FILE_NAME_NORMALIZED);
  }
  // Saved before CloseHandle, which may overwrite the last error.
  const DWORD error = GetLastError();
  CloseHandle(h);
  if (n == 0 || n >= b.size()) return ::tavro::windows::error_win32(error);
  auto s = estrecho(b.data(), n);
  if (!s) return ::tavro::Error::mensaje("la ruta no es texto Unicode válido");
  return std::move(*s);
}

std::optional<std::string> ruta_del_ejecutable() {
  std::wstring b(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, b.data(), static_cast<DWORD>(b.size()));
    if (n == 0) return std::nullopt;
    // A truncated path returns n equal to the buffer size, so only a smaller n is complete.
    if (n < b.size()) return estrecho(b.data(), n);
    // Doubling from 260 reaches 33280, which is the last size tried.
    if (b.size() > 32768) return std::nullopt;
    b.resize(b.size() * 2);
  }
}

Lectura leer_archivo(const std::string& ruta) {
  HANDLE h = CreateFileW(ancho(ruta).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return {Lectura::Tipo::NoExiste, {}, {}};
    return {Lectura::Tipo::Fallo, {}, texto_del_error(e)};
  }
  Lectura l;
  char buf[8192];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      // Assigning the whole Lectura drops the blocks already read, so a failure does not carry
      // partial data.
      l = {Lectura::Tipo::Fallo, {}, texto_del_error(GetLastError())};
      break;
    }
    if (n == 0) break;
    l.datos.append(buf, n);
  }
  CloseHandle(h);
  return l;
}

}  // namespace panel::arranque
