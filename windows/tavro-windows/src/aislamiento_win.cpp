/*
 * Queries the process token, refuses a process outside an AppContainer, and then gathers the names
 * of enabled privileges other than the permitted one into a single error.
 */
#include "win.hpp"

#include <cstring>

#include "tavro_windows/aislamiento.hpp"
#include "tavro_windows/seguridad.hpp"
#include "tavro_windows/textos.hpp"

namespace tavro::windows {

namespace {
Error incompleto() { return Error::mensaje(std::string(textos::TOKEN_INCOMPLETO), Categoria::datos_invalidos); }
}  // namespace

Hecho comprobar_aislamiento() {
  TAVRO_PROBAR(Token token, token_del_proceso());
  TAVRO_PROBAR(InfoToken contenedor, info_del_token(token, TokenIsAppContainer));
  // A buffer too short for the value counts as an incomplete token, not as a negative answer.
  if (contenedor.largo < sizeof(DWORD)) return incompleto();
  DWORD es_contenedor = 0;
  std::memcpy(&es_contenedor, contenedor.datos(), sizeof es_contenedor);
  if (es_contenedor == 0) return Error::mensaje("el proceso de red no corre en un AppContainer", Categoria::otra);

  TAVRO_PROBAR(InfoToken privilegios, info_del_token(token, TokenPrivileges));
  if (privilegios.largo < sizeof(DWORD)) return incompleto();
  DWORD cuantos = 0;
  std::memcpy(&cuantos, privilegios.datos(), sizeof cuantos);
  std::string sobrantes;
  for (DWORD i = 0; i < cuantos; ++i) {
    // Entries of 12 bytes (an 8-byte LUID and 4 of attributes) follow a 4-byte count, so entry 1
    // covers bytes 16 to 27. The bound is checked before each copy because the count comes from
    // the buffer itself.
    const std::size_t en = 4 + 12 * static_cast<std::size_t>(i);
    if (en + 12 > privilegios.largo) return incompleto();
    LUID_AND_ATTRIBUTES entrada;
    std::memcpy(&entrada, privilegios.datos() + en, sizeof entrada);
    if (!(entrada.Attributes & SE_PRIVILEGE_ENABLED)) continue;
    wchar_t nombre[128] = {};
    DWORD largo = 128;
    if (!::LookupPrivilegeNameW(nullptr, &entrada.Luid, nombre, &largo)) continue;
    const std::string texto = de_ancho(nombre, ::wcsnlen(nombre, 128));
    if (texto == PRIVILEGIO_PERMITIDO) continue;
    if (!sobrantes.empty()) sobrantes += ", ";
    sobrantes += texto;
  }
  if (!sobrantes.empty()) return Error::mensaje("el proceso de red tiene privilegios: " + sobrantes, Categoria::otra);
  return {};
}

}  // namespace tavro::windows
