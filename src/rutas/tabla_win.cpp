// La tabla de rutas IPv4 de IP Helper, con el alias de la interfaz de cada fila.

#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include "rutas/rutas.hpp"
#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::rutas::detalle {

Resultado<std::vector<Ruta>> tabla_del_sistema() {
  PMIB_IPFORWARD_TABLE2 tabla = nullptr;
  if (const DWORD e = ::GetIpForwardTable2(AF_INET, &tabla); e != NO_ERROR) return windows::error_win32(e);
  std::vector<Ruta> r;
  for (ULONG i = 0; i < tabla->NumEntries; ++i) {
    const auto& fila = tabla->Table[i];
    if (fila.DestinationPrefix.Prefix.si_family != AF_INET) continue;
    const auto& a = fila.DestinationPrefix.Prefix.Ipv4.sin_addr.S_un.S_un_b;
    const std::uint32_t red = (std::uint32_t{a.s_b1} << 24) | (std::uint32_t{a.s_b2} << 16) |
                              (std::uint32_t{a.s_b3} << 8) | a.s_b4;
    // La de difusión y las de multidifusión no son redes del equipo.
    if (red == 0xffffffffu || (red >> 28) == 0xe) continue;
    wchar_t alias[257] = {};
    if (::ConvertInterfaceLuidToAlias(&fila.InterfaceLuid, alias, 257) != NO_ERROR) continue;
    const std::string texto = windows::de_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(alias)));
    if (texto.find("\xEF\xBF\xBD") != std::string::npos) continue;  // un alias que no es texto válido
    r.push_back({texto, red, fila.DestinationPrefix.PrefixLength});
  }
  ::FreeMibTable(tabla);
  return r;
}

}  // namespace tavro::rutas::detalle
