/*
 * Writes registry values and empties the DNS resolver cache through Win32.
 */
#include <windows.h>
#include <windns.h>

#include "win.hpp"
#include "tavro_windows/resolucion.hpp"

// DnsFlushResolverCache está en dnsapi desde siempre, pero no en las cabeceras.
extern "C" BOOL WINAPI DnsFlushResolverCache();

namespace tavro::windows {

Hecho ClaveDeWindows::poner_valor(const std::u16string& nombre, std::uint32_t tipo,
                                  std::span<const std::uint8_t> datos) {
  // This call returns its error code directly instead of through GetLastError, hence
  // error_win32(r) here and ultimo_error() in vaciar_cache_dns.
  const LSTATUS r = ::RegSetValueExW(static_cast<HKEY>(hkey_), ancho(nombre), 0, tipo, datos.data(),
                                     static_cast<DWORD>(datos.size()));
  if (r != ERROR_SUCCESS) return error_win32(r);
  return {};
}

Hecho vaciar_cache_dns() {
  if (!::DnsFlushResolverCache()) return ultimo_error();
  return {};
}

}  // namespace tavro::windows
