/*
 * Starts a program with administrator rights through the shell and reports it as launched, refused
 * by the user or failed. The parameters become one quoted line, COM stays open around the shell
 * call, and the error code tells a refusal from a failure.
 */
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "tavro_windows/errores.hpp"
#include "tavro_windows/procesos.hpp"
#include "tavro_windows/texto.hpp"
#include "windows/sistema/sistema.hpp"

namespace panel::sistema {

namespace {

const wchar_t* ancho(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// El usuario cerró o rechazó el diálogo de elevación.
constexpr DWORD CANCELADO_POR_EL_USUARIO = 1223;  // ERROR_CANCELLED

// COM, como apartamento de un solo hilo, solo mientras dura la llamada.
struct ComDelHilo {
  HRESULT hr;
  ComDelHilo() : hr(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComDelHilo() {
    // S_FALSE, for COM already initialized on this thread, counts as success and also needs its
    // matching CoUninitialize; a failed call must not be balanced.
    if (SUCCEEDED(hr)) ::CoUninitialize();
  }
};

}  // namespace

Lanzamiento ejecutar_como_administrador(const std::string& programa, const std::vector<std::string>& parametros) {
  ComDelHilo com;
  if (FAILED(com.hr)) return {Lanzamiento::Fallido{::tavro::windows::error_win32(com.hr)}};
  // Kept in a named local because info stores a bare pointer into it until ShellExecuteExW
  // returns.
  const std::u16string archivo = ::tavro::windows::a_utf16(programa);
  std::string linea;
  for (const auto& p : parametros) {
    if (!linea.empty()) linea += ' ';
    linea += ::tavro::windows::citar_argumento(p);
  }
  const std::u16string argumentos = ::tavro::windows::a_utf16(linea);

  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOCLOSEPROCESS is what makes hProcess come back, owned by us; NOASYNC completes the launch
  // before returning, as this thread runs no message loop.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = nullptr;
  info.lpVerb = L"runas";
  info.lpFile = ancho(archivo);
  info.lpParameters = ancho(argumentos);
  info.lpDirectory = nullptr;
  info.nShow = SW_HIDE;
  if (!::ShellExecuteExW(&info)) {
    DWORD e = ::GetLastError();
    // Un HRESULT de Win32 (0x8007xxxx) se queda en su código.
    if ((e & 0xFFFF0000u) == 0x80070000u) e &= 0xFFFFu;
    // An error of 0x800704C7 has been cut to 0x04C7, which is 1223, so both forms count as a
    // refusal.
    if (e == CANCELADO_POR_EL_USUARIO) return {Lanzamiento::Denegado{}};
    return {Lanzamiento::Fallido{::tavro::windows::error_win32(e)}};
  }
  if (info.hProcess == nullptr || info.hProcess == INVALID_HANDLE_VALUE)
    return {Lanzamiento::Fallido{::tavro::Error::mensaje("UAC no devolvió el proceso lanzado")}};
  ::tavro::windows::Handle proceso(info.hProcess);
  const DWORD pid = ::GetProcessId(info.hProcess);
  if (pid == 0) return {Lanzamiento::Fallido{::tavro::windows::error_win32(::GetLastError())}};
  return {Lanzamiento::Lanzado{std::move(proceso), static_cast<std::uint32_t>(pid)}};
}

}  // namespace panel::sistema
