/*
 * Resolves an interface alias to its 64-bit LUID. winsock2.h goes before windows.h, which could
 * otherwise bring in the old winsock.h with clashing declarations.
 */
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include "politica/interfaz.hpp"
#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::politica {

Resultado<std::uint64_t> luid_de_interfaz(std::string_view alias) {
  const auto ancho = windows::a_utf16(alias);
  NET_LUID luid{};
  // The error code is the return value itself, so GetLastError is not consulted.
  const DWORD r = ::ConvertInterfaceAliasToLuid(reinterpret_cast<const wchar_t*>(ancho.c_str()), &luid);
  if (r != NO_ERROR) return windows::error_win32(r);
  return static_cast<std::uint64_t>(luid.Value);
}

}  // namespace tavro::politica
