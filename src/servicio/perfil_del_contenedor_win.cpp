/*
 * Deletes an AppContainer profile by name. The name is converted to UTF-16, kept alive during the
 * call, and a failed HRESULT becomes an Error.
 */
#include <windows.h>
#include <userenv.h>

#include "servicio/perfil_del_contenedor.hpp"
#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::servicio {

Hecho borrar_perfil_del_contenedor(const std::string& nombre) {
  const auto ancho = windows::a_utf16(nombre);
  const HRESULT hr = ::DeleteAppContainerProfile(reinterpret_cast<PCWSTR>(ancho.c_str()));
  if (FAILED(hr)) return windows::error_de_hresult(static_cast<std::int32_t>(hr));
  return {};
}

}  // namespace tavro::servicio
