// El anfitrión del servicio sobre el SCM de Windows.

#include <windows.h>

#include <vector>

#include "win.hpp"
#include "tavro_windows/servicio.hpp"

namespace tavro::windows::servicio {

namespace {

// The SCM calls this on a thread of its own. wchar_t and char16_t are both 16 bits wide on
// Windows, so the arguments are copied unit by unit with no conversion; argv[0] is the service
// name.
void WINAPI principal_win(DWORD argc, LPWSTR* argv) {
  std::vector<std::u16string> args;
  for (DWORD i = 0; i < argc; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
  principal(args);
}

DWORD WINAPI control_win(DWORD control, DWORD tipo, LPVOID datos, LPVOID contexto) {
  return manejar_control(control, tipo, datos, contexto);
}

class GestorWin final : public GestorDeServicios {
 public:
  Hecho despachar(const std::u16string& nombre) override {
    std::u16string copia = nombre;
    // The table wants a writable name, hence the copy, which has to live until the dispatcher
    // returns. The null entry marks the end of the table.
    SERVICE_TABLE_ENTRYW tabla[] = {{reinterpret_cast<LPWSTR>(copia.data()), principal_win}, {nullptr, nullptr}};
    // Blocks until the service has stopped. In a process the SCM did not start it fails at once
    // with error 1063.
    if (!::StartServiceCtrlDispatcherW(tabla)) return ultimo_error();
    return {};
  }
  ManejadorDeEstado registrar_manejador(const std::u16string& nombre) override {
    // On failure the handle is null and the caller receives 0.
    const SERVICE_STATUS_HANDLE h =
        ::RegisterServiceCtrlHandlerExW(reinterpret_cast<LPCWSTR>(nombre.c_str()), control_win, nullptr);
    return reinterpret_cast<ManejadorDeEstado>(h);
  }
  void informar(ManejadorDeEstado manejador, const EstadoInformado& e) override {
    SERVICE_STATUS s{};
    s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s.dwCurrentState = e.estado;
    s.dwControlsAccepted = e.controles;
    s.dwWin32ExitCode = e.salida_win32;
    // The SCM reads this code only when dwWin32ExitCode is ERROR_SERVICE_SPECIFIC_ERROR.
    s.dwServiceSpecificExitCode = e.salida_propia;
    s.dwCheckPoint = 0;
    s.dwWaitHint = e.espera_ms;
    ::SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(manejador), &s);
  }
};

}  // namespace

GestorDeServicios& gestor_del_sistema() {
  static GestorWin g;
  return g;
}

Hecho ejecutar(std::string_view nombre, Cuerpo cuerpo, Gancho al_detener, Gancho al_recargar) {
  return ejecutar(gestor_del_sistema(), nombre, std::move(cuerpo), al_detener, al_recargar);
}

}  // namespace tavro::windows::servicio
