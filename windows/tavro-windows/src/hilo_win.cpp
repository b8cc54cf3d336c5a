#include <windows.h>

#include "tavro_windows/hilo.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::windows {

void nombrar_hilo_actual(std::string_view nombre) {
  // SetThreadDescription existe desde Windows 10 1607; se busca en tiempo de
  // ejecución para no atar el arranque a esa versión.
  using Funcion = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto poner = reinterpret_cast<Funcion>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (!poner) return;
  const std::u16string ancho = a_utf16(nombre);
  poner(::GetCurrentThread(), reinterpret_cast<PCWSTR>(ancho.c_str()));
}

}  // namespace tavro::windows
