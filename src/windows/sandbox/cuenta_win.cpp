// La cuenta del proceso de red en Windows: LocalService cuando el lanzador es
// LocalSystem (el servicio); si no, la del propio lanzador (`invitar` y
// `unirse`, de un administrador elevado).

#include <windows.h>
#include <userenv.h>

#include <cwchar>
#include <vector>

#include "tavro_windows/errores.hpp"
#include "tavro_windows/procesos.hpp"
#include "tavro_windows/texto.hpp"
#include "windows/sandbox/mecanismos.hpp"

namespace tavro::sandbox {

namespace {

// Has to be called right after the call that failed, since a later one can replace the thread's
// error code.
Error ultimo_error() { return windows::error_win32(static_cast<std::int64_t>(::GetLastError())); }

// Un texto UTF-16 que no es Unicode válido (un sustituto suelto) no se usa.
std::optional<std::string> texto_valido(std::u16string_view ancho) {
  std::string texto = windows::de_utf16(ancho);
  // The check is a round trip: if converting to UTF-8 and back does not give the same units, the
  // text is discarded.
  if (windows::a_utf16(texto) != std::u16string(ancho)) return std::nullopt;
  return texto;
}

// Ignores case for the ASCII letters only: "LocalAppData" matches "LOCALAPPDATA", while any other
// character must be identical.
bool mismo_nombre(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto m = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; };
    if (m(a[i]) != m(b[i])) return false;
  }
  return true;
}

// LOCALAPPDATA en el bloque de entorno por omisión de la cuenta.
Resultado<std::optional<std::string>> carpeta_local_de(const windows::Token& token) {
  void* bloque = nullptr;
  // FALSE leaves the launcher's own variables out of the block, so the value belongs to the
  // token's account.
  if (!::CreateEnvironmentBlock(&bloque, static_cast<HANDLE>(token.handle()), FALSE)) return ultimo_error();
  std::optional<std::string> valor;
  // The block is a run of NUL-terminated entries closed by an empty one. Each turn advances by the
  // entry's length plus its NUL, and the loop ends at the empty entry.
  for (const auto* p = static_cast<const char16_t*>(bloque); *p != u'\0';) {
    const std::u16string_view entrada(p);
    // The search skips position 0 because Windows keeps entries whose name begins with "=". In
    // "=C:=C:\x" the separator found is at 3, and the name is "=C:".
    const auto igual = entrada.find(u'=', 1);
    if (igual != std::u16string_view::npos && mismo_nombre(entrada.substr(0, igual), u"LOCALAPPDATA"))
      valor = texto_valido(entrada.substr(igual + 1));
    p += entrada.size() + 1;
  }
  ::DestroyEnvironmentBlock(bloque);
  return valor;
}

}  // namespace

// The token is filled in only when the launcher is LocalSystem. Its presence later tells
// `variables_del_proceso_de_red` whose LOCALAPPDATA to read.
Resultado<CuentaDelProcesoDeRed> cuenta_del_proceso_de_red() {
  CuentaDelProcesoDeRed c;
  windows::Sid propio;
  {
    TAVRO_PROBAR(windows::Token propio_token, windows::token_del_proceso());
    TAVRO_PROBAR(propio, windows::usuario_del_token(propio_token));
  }
  TAVRO_PROBAR(const windows::Sid sistema, windows::Sid::de_texto(windows::SID_SISTEMA));
  if (!(propio == sistema)) {
    c.sid = std::move(propio);
    return c;
  }
  HANDLE h = nullptr;
  // LocalService is a built-in account and its logon takes no password, hence the null.
  if (!::LogonUserW(L"LocalService", L"NT AUTHORITY", nullptr, LOGON32_LOGON_SERVICE, LOGON32_PROVIDER_DEFAULT, &h))
    return Error::mensaje("no se pudo obtener el token de LocalService").sobre(ultimo_error());
  // Stored at once, so the token is held by `c` if reading its SID fails.
  c.token.emplace(h);
  TAVRO_PROBAR(c.sid, windows::usuario_del_token(*c.token));
  return c;
}

// A missing LOCALAPPDATA or TAVRO_LOG is simply left out. Failing to read the environment of the
// token's account, however, is an error.
Resultado<Variables> variables_del_proceso_de_red(const CuentaDelProcesoDeRed& cuenta) {
  Variables v = windows::variables_heredadas({"SystemRoot", "SystemDrive", "windir"});
  std::optional<std::string> local;
  if (cuenta.token) {
    TAVRO_PROBAR(local, carpeta_local_de(*cuenta.token));
  } else {
    local = windows::leer_variable("LOCALAPPDATA");
  }
  if (local) v.emplace_back("LOCALAPPDATA", std::move(*local));
  if (auto registro = windows::leer_variable("TAVRO_LOG")) v.emplace_back("TAVRO_LOG", std::move(*registro));
  return v;
}

Resultado<std::string> ruta_del_ejecutable() {
  std::vector<wchar_t> ruta(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, ruta.data(), static_cast<DWORD>(ruta.size()));
    if (n == 0) return ultimo_error();
    // When the path does not fit, the call returns the full buffer size, so only a smaller `n`
    // means a complete path. Otherwise the buffer doubles, from 260 to 520, 1040 and so on.
    if (n < ruta.size()) return windows::de_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(ruta.data()), n));
    ruta.resize(ruta.size() * 2);
  }
}

}  // namespace tavro::sandbox
