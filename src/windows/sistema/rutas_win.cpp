// La tabla IPv4 del equipo en Windows: GetIpForwardTable2 y el alias de cada
// interfaz con ConvertInterfaceLuidToAlias.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <cwchar>

#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"
#include "windows/sistema/rutas.hpp"

namespace tavro::sistema {

Resultado<std::vector<FilaDeRuta>> leer_tabla_ipv4() {
  PMIB_IPFORWARD_TABLE2 tabla = nullptr;
  const DWORD r = ::GetIpForwardTable2(AF_INET, &tabla);
  if (r != NO_ERROR) return windows::error_win32(r);
  std::vector<FilaDeRuta> filas;
  for (ULONG i = 0; i < tabla->NumEntries; ++i) {
    const MIB_IPFORWARD_ROW2& row = tabla->Table[i];
    FilaDeRuta f;
    f.ipv4 = row.DestinationPrefix.Prefix.si_family == AF_INET;
    if (f.ipv4) f.destino = ntohl(row.DestinationPrefix.Prefix.Ipv4.sin_addr.s_addr);
    f.prefijo = row.DestinationPrefix.PrefixLength;
    wchar_t alias[IF_MAX_STRING_SIZE + 1] = {};
    if (::ConvertInterfaceLuidToAlias(&row.InterfaceLuid, alias, IF_MAX_STRING_SIZE + 1) == NO_ERROR) {
      const std::u16string_view ancho(reinterpret_cast<const char16_t*>(alias), ::wcsnlen(alias, IF_MAX_STRING_SIZE + 1));
      const std::string texto = windows::de_utf16(ancho);
      // Un sustituto suelto habría dado U+FFFD: ese alias no es texto válido.
      if (windows::a_utf16(texto) == std::u16string(ancho)) f.interfaz = texto;
    }
    filas.push_back(std::move(f));
  }
  ::FreeMibTable(tabla);
  return filas;
}

}  // namespace tavro::sistema
