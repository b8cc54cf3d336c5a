/*
 * Decides from the arguments what the service does, and then does it. cuerpo_del_servicio gets a
 * decision from decidir_por_argumentos, and only Arrancar goes on to load the configuration and
 * enter correr. There a loop holds the network state: each turn checks that this machine is still
 * a member, moves to a rotated network if there is one, and blocks on the monitor, whose result
 * either ends the loop or supplies the state for the next turn.
 */
#include "servicio/cuerpo.hpp"

#include <fmt/format.h>

#include "configuracion/version.hpp"
#include "identidad/codificacion.hpp"
#include "identidad/firma.hpp"
#include "kit/runtime.hpp"
#include "llave/archivos.hpp"
#include "registro/archivo.hpp"
#include "registro/capas.hpp"
#include "servicio/proceso_propio.hpp"
#include "tunel/monitor/estado_en_disco.hpp"
#include "tunel/monitor/vigentes.hpp"

namespace tavro::servicio {

namespace {

#if defined(_WIN32)
constexpr const char* SISTEMA = "windows";
#else
constexpr const char* SISTEMA = "linux";
#endif

// Failing to set up the log file only leaves a warning: the service goes on without it.
void preparar_registro(const std::filesystem::path& carpeta, std::string_view destino) {
  if (auto r = registro::preparar(carpeta); !r.ok())
    TAVRO_AVISO(destino, fmt::format("sin registro en archivo: {}", r.error().texto()));
}

// Desde que hay configuración: la vuelta del monitor hasta que para.
Hecho correr(const Configuracion& c, const PiezasDelServicio& piezas) {
  preparar_registro(c.registro, "tavro");
  TAVRO_INFO("tavro", "servicio en marcha", registro::campo("version", std::string(VERSION)),
             registro::campo("sistema", std::string(SISTEMA)), registro::campo("pid", id_del_proceso()));
  TAVRO_PROBAR(auto llave, llave::llave_de_equipo(c.llave));
  // The span only points into llave, which therefore has to stay alive and unmoved while the
  // monitor runs.
  const std::span<const std::uint8_t, 32> semilla(llave.semilla.data(), 32);
  const auto equipo = identidad::publica_de_semilla(semilla);
  TAVRO_PROBAR(auto leido, identidad::leer_estado(c.estado, ahora_unix()));
  if (!leido) return Error::mensaje("este equipo no está en ninguna red («tavro red crear» o «tavro red importar»)");
  identidad::EstadoRed estado = std::move(*leido);
  TAVRO_PROBAR(auto rt, kit::crear_runtime());
  // Opened once, before the loop, so the same request queue serves each monitor run; without
  // abrir_api it stays empty and the monitor gets a null pointer.
  std::optional<api::ColaDePeticiones> peticiones;
  if (piezas.abrir_api) peticiones = rt.bloquear(piezas.abrir_api(c));

  for (;;) {
    // Checked at the start of each turn because a rotation or a restart may have brought a state
    // in which this machine no longer belongs.
    const auto situacion = monitor::situacion_de_equipo(estado, equipo);
    if (situacion != monitor::SituacionEquipo::EnLaRed) {
      monitor::apartar_red(c, situacion);
      TAVRO_AVISO("tavro", monitor::texto_de_salida(situacion));
      break;
    }
    TAVRO_PROBAR(auto rotada, monitor::cambiar_a_red_rotada(c, equipo, estado));
    if (rotada) {
      estado = std::move(*rotada);
      // Back to the top, so that membership is checked against the new state before the monitor
      // starts with it.
      continue;
    }
    auto fin = rt.bloquear(monitor::arrancar(monitor::EntradasDelMonitor{
        .estado = estado,
        .configuracion = c,
        .llave = semilla,
        .peticiones = peticiones ? &*peticiones : nullptr,
        .crear_interfaz = piezas.crear_interfaz,
        .lanzamiento = piezas.lanzamiento}));
    if (!fin.ok()) return std::move(fin).error();
    if (auto* fuera = std::get_if<monitor::Fuera>(&*fin)) {
      monitor::apartar_red(c, fuera->situacion);
      TAVRO_AVISO("tavro", monitor::texto_de_salida(fuera->situacion));
      break;
    }
    if (auto* reinicio = std::get_if<monitor::Reinicio>(&*fin)) {
      estado = std::move(reinicio->estado);
      continue;
    }
    break;  // Parada
  }
  peticiones.reset();
  TAVRO_INFO("tavro", "servicio detenido");
  return {};
}

// Appends to s. Quotes and backslashes are escaped so that an argument cannot seem to end early in
// the list: a"b comes out as a\"b.
void escapar(std::string& s, const std::string& a) {
  for (const char c : a) {
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      default: s += c;
    }
  }
}

}  // namespace

std::string lista_de_argumentos(const std::vector<std::string>& argumentos) {
  std::string s = "[";
  for (std::size_t i = 0; i < argumentos.size(); ++i) {
    if (i > 0) s += ", ";
    s += '"';
    escapar(s, argumentos[i]);
    s += '"';
  }
  return s + "]";
}

DecisionDeArgumentos decidir_por_argumentos(const std::optional<Configuracion>& anterior,
                                            const std::optional<std::vector<std::string>>& argumentos) {
  if (!argumentos) return Arrancar{};
  // An empty list is a start by the service manager. It declines only when a configuration exists
  // and names no active network; with no configuration at all it starts.
  if (argumentos->empty()) {
    if (anterior && !anterior->red) return NoArrancar{};
    return Arrancar{};
  }
  if (argumentos->size() == 1 && argumentos->front() == "olvidar") return Olvidar{};
  return Error::mensaje(fmt::format("argumentos del servicio desconocidos: {}", lista_de_argumentos(*argumentos)));
}

Hecho cuerpo_del_servicio(const std::optional<Configuracion>& anterior, const proto::Argumentos& opciones,
                          std::optional<std::vector<std::string>> argumentos, const PiezasDelServicio& piezas) {
  // Done before deciding, so that an early exit or an unknown argument is also logged to file. In
  // the foreground there are no arguments and correr sets up the log.
  if (argumentos)
    preparar_registro(anterior ? anterior->registro : rutas_por_omision().registro, "tavro::sistema");
  auto decision = decidir_por_argumentos(anterior, argumentos);
  if (auto* error = std::get_if<Error>(&decision)) return std::move(*error);
  if (std::holds_alternative<NoArrancar>(decision)) {
    TAVRO_INFO("tavro::sistema",
               "sin red activa: el servicio no arranca («tavro red crear», «tavro unirse» o «tavro cambiar» lo activan)");
    return {};
  }
  if (std::holds_alternative<Olvidar>(decision)) return piezas.olvidar ? piezas.olvidar() : Hecho{};
  TAVRO_PROBAR(const auto c, Configuracion::cargar(opciones));
  auto r = correr(c, piezas);
  // Logged here and still returned, so the caller also sees the failure.
  if (!r.ok())
    registro::anotar(registro::NivelRegistro::error, "tavro",
                     fmt::format("el servicio terminó con error: {}", r.error().texto()));
  return r;
}

}  // namespace tavro::servicio
