// El cliente del gestor de servicios en Linux: la unidad `tavro.service` con
// systemctl donde corre systemd; si no, no hay gestor al que registrar el
// servicio y cada llamada lo dice, con la orden que lo ejecuta en primer
// plano. Los argumentos del servicio viajan en la variable
// TAVRO_ARGUMENTOS_SERVICIO del gestor, que el anfitrión lee al arrancar.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "tavro_windows/orden.hpp"
#include "tavro_windows/control_servicio.hpp"
#include "tavro_windows/servicio.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::windows::servicio {

namespace {

using interno::ejecutar_orden;

Error codigo(std::uint32_t c, std::string texto) {
  return Error::sistema(texto + " (os error " + std::to_string(c) + ")",
                        c == ERROR_NO_EXISTE ? Categoria::no_encontrado : Categoria::otra, c);
}

// Trailing newlines are removed so that callers can compare the answer with words such as
// "loaded". On a non-zero exit the output becomes the error message.
Resultado<std::string> systemctl(std::vector<std::string> args) {
  args.insert(args.begin(), "systemctl");
  TAVRO_PROBAR(auto s, ejecutar_orden(args));
  if (s.codigo != 0) {
    while (!s.salida.empty() && s.salida.back() == '\n') s.salida.pop_back();
    return Error::mensaje(s.salida.empty() ? "systemctl falló" : s.salida);
  }
  while (!s.salida.empty() && s.salida.back() == '\n') s.salida.pop_back();
  return s.salida;
}

// Handles here are only keys into a map of unit names; no connection stays open, and each
// operation runs systemctl again. The mutex guards the map and the counter, since the single
// instance can be used from several threads.
class ControlSystemd final : public ControlDeServicios {
 public:
  // There is nothing to open, so the manager has the fixed handle 1. Units are numbered from 2, so
  // closing the manager removes no unit.
  Resultado<ManejadorServicio> abrir_gestor() override { return ManejadorServicio{1}; }

  Resultado<ManejadorServicio> abrir_servicio(ManejadorServicio, const std::u16string& nombre, std::uint32_t) override {
    const std::string unidad = de_utf16(nombre) + ".service";
    // systemctl show also succeeds for an unknown unit and prints "not-found", so the text decides
    // and not the exit code. A masked unit is reported as nonexistent too.
    TAVRO_PROBAR(const auto carga, systemctl({"show", "-p", "LoadState", "--value", unidad}));
    if (carga != "loaded") return codigo(ERROR_NO_EXISTE, "no existe la unidad " + unidad);
    // The lock is taken after systemctl has finished, so other threads do not wait for that
    // process.
    std::lock_guard g(m_);
    const auto h = siguiente_++;
    unidades_[h] = unidad;
    return h;
  }

  void cerrar(ManejadorServicio h) override {
    std::lock_guard g(m_);
    unidades_.erase(h);
  }

  Hecho iniciar(ManejadorServicio h, const std::vector<std::u16string>& argumentos) override {
    const auto u = unidad(h);
    // systemctl start succeeds on a unit that is already active, so the state is queried first to
    // return the code that arrancar expects. A unit that is still stopping also counts as running
    // here.
    TAVRO_PROBAR(const auto e, consultar(h));
    if (e.estado != DETENIDO) return codigo(ERROR_YA_EN_MARCHA, "la unidad ya está en marcha");
    std::string args;
    for (const auto& a : argumentos) args += (args.empty() ? "" : " ") + de_utf16(a);
    // The variable lives in the systemd manager and outlasts a start. Without arguments it must be
    // removed, or this start would receive those of an earlier one. Either change has to come
    // before start, because the process gets its environment when launched.
    if (args.empty()) TAVRO_COMPROBAR(systemctl({"unset-environment", "TAVRO_ARGUMENTOS_SERVICIO"}));
    else TAVRO_COMPROBAR(systemctl({"set-environment", "TAVRO_ARGUMENTOS_SERVICIO=" + args}));
    // With --no-block the call returns once the job is queued, so success does not mean that the
    // service is up.
    TAVRO_COMPROBAR(systemctl({"start", "--no-block", u}));
    return {};
  }

  Resultado<EstadoDelServicio> pedir_parada(ManejadorServicio h) override {
    TAVRO_PROBAR(const auto e, consultar(h));
    if (e.estado == DETENIDO) return codigo(ERROR_NO_ACTIVO, "la unidad no está en marcha");
    TAVRO_COMPROBAR(systemctl({"stop", "--no-block", unidad(h)}));
    // The stop has only been queued, so this state may still be running or stopping;
    // esperar_parada goes on from it.
    return consultar(h);
  }

  Resultado<EstadoDelServicio> consultar(ManejadorServicio h) override {
    TAVRO_PROBAR(const auto activo, systemctl({"show", "-p", "ActiveState", "--value", unidad(h)}));
    // States not named below, such as inactive and failed, stay as stopped.
    std::uint32_t estado = DETENIDO;  // inactive, failed
    if (activo == "active" || activo == "reloading") estado = EN_MARCHA;
    else if (activo == "activating") estado = ARRANQUE_PENDIENTE;
    else if (activo == "deactivating") estado = PARADA_PENDIENTE;
    // There is no announced wait, so esperar_parada uses its minimum of one second between
    // queries.
    return EstadoDelServicio{estado, 0};
  }

  Hecho borrar(ManejadorServicio h) override {
    const auto u = unidad(h);
    // The path is asked for while systemd still knows the unit, and disable runs before the unit
    // file is deleted because it reads its install section. The final daemon-reload makes systemd
    // drop what was removed.
    TAVRO_PROBAR(const auto ruta, systemctl({"show", "-p", "FragmentPath", "--value", u}));
    TAVRO_COMPROBAR(systemctl({"disable", u}));
    std::error_code ec;
    if (!ruta.empty()) std::filesystem::remove(ruta, ec);
    std::filesystem::remove_all(directorio_extra(u), ec);
    TAVRO_COMPROBAR(systemctl({"daemon-reload"}));
    return {};
  }

  // Cada ajuste va a un archivo propio de la carpeta de la unidad.
  Hecho configurar(ManejadorServicio h, const Configuracion& c) override {
    const auto u = unidad(h);
    std::string archivo, texto;
    if (const auto* d = std::get_if<Descripcion>(&c)) {
      archivo = "10-descripcion.conf";
      // Un salto de línea en la descripción añadiría claves a la unidad.
      std::string linea = de_utf16(d->texto);
      for (auto& ch : linea)
        if (ch == '\n' || ch == '\r') ch = ' ';
      texto = "[Unit]\nDescription=" + linea + "\n";
    } else if (const auto* a = std::get_if<AccionesDeFallo>(&c)) {
      archivo = "20-fallos.conf";
      // RestartSec holds a single value, so only the first delay is used. The actions from
      // control_servicio.cpp (86400 s; 5000, 30000 and 60000 ms) give an interval of 86400, a
      // burst of 4, which is the first start plus three restarts, and RestartSec=5.
      const auto primero = a->acciones.empty() ? 0u : a->acciones.front().retardo_ms;
      texto = "[Unit]\nStartLimitIntervalSec=" + std::to_string(a->reinicio_s) +
              "\nStartLimitBurst=" + std::to_string(a->acciones.size() + 1) + "\n[Service]\nRestartSec=" +
              std::to_string(primero / 1000) + "\n";
    } else if (const auto* f = std::get_if<FallosSinCaida>(&c)) {
      archivo = "30-reinicio.conf";
      // on-failure also restarts after a non-zero exit code; on-abnormal does so only after
      // signals, timeouts or the watchdog.
      texto = std::string("[Service]\nRestart=") + (f->activo ? "on-failure" : "on-abnormal") + "\n";
    } else {
      return {};  // el SID del servicio y sus privilegios no tienen equivalente aquí
    }
    const auto carpeta = directorio_extra(u);
    std::error_code ec;
    std::filesystem::create_directories(carpeta, ec);
    // The temporary stream is destroyed at the end of this statement, so the file is closed before
    // daemon-reload reads it. Truncating lets a repeated configuration replace the earlier one.
    std::ofstream(carpeta + "/" + archivo, std::ios::trunc) << texto;
    return systemctl({"daemon-reload"}).ok() ? Hecho{} : Hecho{Error::mensaje("systemctl daemon-reload falló")};
  }

 private:
  static std::string directorio_extra(const std::string& u) { return "/etc/systemd/system/" + u + ".d"; }
  // Takes m_ itself, and std::mutex is not recursive, so it must not be called with the lock held.
  // It returns a copy, which stays valid if another thread closes the handle.
  std::string unidad(ManejadorServicio h) {
    std::lock_guard g(m_);
    auto it = unidades_.find(h);
    return it == unidades_.end() ? std::string() : it->second;
  }
  std::mutex m_;
  std::map<ManejadorServicio, std::string> unidades_;
  ManejadorServicio siguiente_ = 2;
};

// Sin systemd: ningún gestor al que pedir nada.
class SinGestor final : public ControlDeServicios {
 public:
  Resultado<ManejadorServicio> abrir_gestor() override { return sin_gestor(); }
  Resultado<ManejadorServicio> abrir_servicio(ManejadorServicio, const std::u16string&, std::uint32_t) override {
    return sin_gestor();
  }
  // Nothing to release, since no handle is ever given out.
  void cerrar(ManejadorServicio) override {}
  Hecho iniciar(ManejadorServicio, const std::vector<std::u16string>&) override { return sin_gestor(); }
  Resultado<EstadoDelServicio> pedir_parada(ManejadorServicio) override { return sin_gestor(); }
  Resultado<EstadoDelServicio> consultar(ManejadorServicio) override { return sin_gestor(); }
  Hecho borrar(ManejadorServicio) override { return sin_gestor(); }
  Hecho configurar(ManejadorServicio, const Configuracion&) override { return sin_gestor(); }

 private:
  static Error sin_gestor() {
    return Error::mensaje(
        "este sistema no tiene gestor de servicios (systemd): «tavro arrancar» ejecuta el servicio en primer plano");
  }
};

}  // namespace

ControlDeServicios& control_del_sistema() {
  struct stat st{};
  // This directory exists only when systemd is the running init, so having systemctl installed is
  // not enough. The test is made once and the choice holds for the life of the process.
  static const bool hay_systemd = ::stat("/run/systemd/system", &st) == 0;
  if (hay_systemd) {
    // Built on first use and shared by all callers, so handles stay valid across different Entorno
    // values.
    static ControlSystemd c;
    return c;
  }
  static SinGestor sin_gestor;
  return sin_gestor;
}

}  // namespace tavro::windows::servicio
