#include <windows.h>

#include "ordenes/opciones.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::ordenes {

// El nombre DNS físico del ordenador; vacío si el sistema no lo da.
std::string nombre_del_ordenador() {
  wchar_t nombre[256] = {};
  DWORD largo = 256;
  if (!::GetComputerNameExW(ComputerNamePhysicalDnsHostname, nombre, &largo)) return {};
  return windows::de_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(nombre), largo));
}

}  // namespace tavro::ordenes
