// El cliente del SCM de Windows.

#include <windows.h>

#include <vector>

#include "win.hpp"
#include "tavro_windows/control_servicio.hpp"

namespace tavro::windows::servicio {

namespace {

SC_HANDLE sc(ManejadorServicio h) { return reinterpret_cast<SC_HANDLE>(h); }
// Relies on wchar_t having 16 bits on Windows. The pointer is good only while the string lives and
// is not resized.
LPWSTR ancho_mutable(std::u16string& t) { return reinterpret_cast<LPWSTR>(t.data()); }

Hecho comprobar(BOOL ok) {
  if (!ok) return ultimo_error();
  return {};
}

// Keeps no state of its own: a ManejadorServicio is the SC_HANDLE itself cast to a number, so one
// shared instance serves every caller. Whoever opens a handle must pass it to cerrar.
class ControlWin final : public ControlDeServicios {
 public:
  Resultado<ManejadorServicio> abrir_gestor() override {
    // The two nulls select the local machine and its active database. The connect right is enough
    // to open services, not to create them.
    const SC_HANDLE h = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!h) return ultimo_error();
    return reinterpret_cast<ManejadorServicio>(h);
  }
  Resultado<ManejadorServicio> abrir_servicio(ManejadorServicio gestor, const std::u16string& nombre,
                                              std::uint32_t acceso) override {
    // Rights are fixed here for the life of the handle: borrar later needs DELETE, and
    // pedir_parada needs SERVICE_STOP.
    const SC_HANDLE h = ::OpenServiceW(sc(gestor), reinterpret_cast<LPCWSTR>(nombre.c_str()), acceso);
    if (!h) return ultimo_error();
    return reinterpret_cast<ManejadorServicio>(h);
  }
  void cerrar(ManejadorServicio h) override { ::CloseServiceHandle(sc(h)); }

  Hecho iniciar(ManejadorServicio h, const std::vector<std::u16string>& argumentos) override {
    std::vector<std::u16string> copia = argumentos;
    std::vector<LPCWSTR> punteros;
    // Pointers are taken once copia is complete, since short strings keep their text inside the
    // object and would move if the vector grew.
    for (auto& a : copia) punteros.push_back(ancho_mutable(a));
    return comprobar(::StartServiceW(sc(h), static_cast<DWORD>(punteros.size()), punteros.empty() ? nullptr : punteros.data()));
  }
  Resultado<EstadoDelServicio> pedir_parada(ManejadorServicio h) override {
    SERVICE_STATUS s{};
    // Success means the request was delivered, not that the service has stopped; the returned
    // state is often still pending, and consultar tells when it ends.
    if (!::ControlService(sc(h), SERVICE_CONTROL_STOP, &s)) return ultimo_error();
    return EstadoDelServicio{s.dwCurrentState, s.dwWaitHint};
  }
  Resultado<EstadoDelServicio> consultar(ManejadorServicio h) override {
    SERVICE_STATUS s{};
    if (!::QueryServiceStatus(sc(h), &s)) return ultimo_error();
    return EstadoDelServicio{s.dwCurrentState, s.dwWaitHint};
  }
  // Windows only marks the service for deletion; it disappears once it has stopped and its open
  // handles are closed.
  Hecho borrar(ManejadorServicio h) override { return comprobar(::DeleteService(sc(h))); }

  // Picks the information level from the alternative held by the variant. Each branch keeps its
  // buffers in locals, because the structures only point to them.
  Hecho configurar(ManejadorServicio h, const Configuracion& c) override {
    if (const auto* d = std::get_if<Descripcion>(&c)) {
      std::u16string t = d->texto;
      SERVICE_DESCRIPTIONW info{ancho_mutable(t)};
      return comprobar(::ChangeServiceConfig2W(sc(h), SERVICE_CONFIG_DESCRIPTION, &info));
    }
    if (const auto* a = std::get_if<AccionesDeFallo>(&c)) {
      std::vector<SC_ACTION> acciones;
      for (const auto& x : a->acciones) acciones.push_back({static_cast<SC_ACTION_TYPE>(x.tipo), x.retardo_ms});
      SERVICE_FAILURE_ACTIONSW info{};
      // The reset period is in seconds, while each action's delay is in milliseconds.
      info.dwResetPeriod = a->reinicio_s;
      info.cActions = static_cast<DWORD>(acciones.size());
      info.lpsaActions = acciones.data();
      return comprobar(::ChangeServiceConfig2W(sc(h), SERVICE_CONFIG_FAILURE_ACTIONS, &info));
    }
    if (const auto* f = std::get_if<FallosSinCaida>(&c)) {
      // When true, the failure actions also run if the service stops by itself reporting a nonzero
      // exit code.
      SERVICE_FAILURE_ACTIONS_FLAG info{f->activo ? TRUE : FALSE};
      return comprobar(::ChangeServiceConfig2W(sc(h), SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &info));
    }
    if (const auto* t = std::get_if<TipoDeSid>(&c)) {
      SERVICE_SID_INFO info{t->tipo};
      return comprobar(::ChangeServiceConfig2W(sc(h), SERVICE_CONFIG_SERVICE_SID_INFO, &info));
    }
    // Takes the one remaining alternative; a new one without its own branch above would make
    // std::get throw.
    std::u16string m = std::get<PrivilegiosRequeridos>(c).multicadena;
    SERVICE_REQUIRED_PRIVILEGES_INFOW info{ancho_mutable(m)};
    return comprobar(::ChangeServiceConfig2W(sc(h), SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO, &info));
  }
};

}  // namespace

ControlDeServicios& control_del_sistema() {
  static ControlWin c;
  return c;
}

}  // namespace tavro::windows::servicio
