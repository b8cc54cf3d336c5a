// El registro en el SCM: crear el servicio o cambiar el que hay (sin tocar
// su cuenta), y después sus ajustes fijos.

#include <windows.h>

#include "servicio/registrar.hpp"
#include "tavro_windows/control_servicio.hpp"
#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"
#include "windows/sandbox/mecanismos.hpp"

namespace tavro::servicio {

namespace {

// Call it straight after the API that failed, since a later call may overwrite the thread's last
// error. In a return statement it runs before the Manejador destructors close their handles.
Error ultimo() { return windows::error_win32(static_cast<std::int64_t>(::GetLastError())); }

// Closes its handle on every way out and accepts null. Keep it as a local: a copy would close the
// same handle twice.
struct Manejador {
  SC_HANDLE h = nullptr;
  ~Manejador() {
    if (h) ::CloseServiceHandle(h);
  }
};

// The pointer is valid only while the string lives, hence the named locals for the name, display
// name and command line.
LPCWSTR ancho(const std::u16string& t) { return reinterpret_cast<LPCWSTR>(t.c_str()); }

}  // namespace

Hecho registrar_servicio() {
  TAVRO_PROBAR(const auto ejecutable, sandbox::ruta_del_ejecutable());
  const auto nombre = windows::a_utf16(NOMBRE_DEL_SERVICIO);
  const auto mostrar = windows::a_utf16(NOMBRE_PARA_MOSTRAR);
  const auto orden = windows::a_utf16(linea_de_orden(ejecutable));
  auto e = windows::servicio::entorno_del_sistema();
  TAVRO_PROBAR(auto abierto, windows::servicio::abrir(e, NOMBRE_DEL_SERVICIO, SERVICE_ALL_ACCESS));
  if (abierto) {
    const auto h = reinterpret_cast<SC_HANDLE>(abierto->manejador());
    // Null means "leave as it is" here, so the account, password, dependencies and load group of
    // the existing service survive; the type, start mode, command line and display name are
    // replaced.
    if (!::ChangeServiceConfigW(h, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, ancho(orden),
                                nullptr, nullptr, nullptr, nullptr, nullptr, ancho(mostrar)))
      return ultimo();
    return windows::servicio::configurar(e, abierto->manejador(), DESCRIPCION_DEL_SERVICIO, privilegios_requeridos());
  }
  Manejador gestor{::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE)};
  if (!gestor.h) return ultimo();
  // With a null account the new service runs as LocalSystem. Being declared after gestor, this
  // handle is closed first.
  Manejador servicio{::CreateServiceW(gestor.h, ancho(nombre), ancho(mostrar), SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                      ancho(orden), nullptr, nullptr, nullptr, nullptr, nullptr)};
  if (!servicio.h) return ultimo();
  return windows::servicio::configurar(e, reinterpret_cast<windows::servicio::ManejadorServicio>(servicio.h),
                                       DESCRIPCION_DEL_SERVICIO, privilegios_requeridos());
}

}  // namespace tavro::servicio
