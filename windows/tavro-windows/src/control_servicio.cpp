/*
 * Starts, stops, queries, configures and deletes the service through the control interface in
 * Entorno. Operations that need the service open it afresh by name, with just the access they ask
 * for, and turn expected codes such as "does not exist" or "already running" into ordinary
 * results. Stopping is asynchronous: the request returns a first state, and esperar_parada polls
 * from there until the service reports stopped.
 */
#include "tavro_windows/control_servicio.hpp"

#include <algorithm>

#include "kit/plazo.hpp"

#include "tavro_windows/servicio.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::windows::servicio {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds LIMITE_DE_PARADA{60000};

bool es_codigo(const Error& e, std::uint32_t codigo) { return e.externo().codigo_sistema == codigo; }

}  // namespace

Entorno entorno_del_sistema() {
  // Uno por hilo: un runtime corre en el hilo que lo bloquea, y dos órdenes
  // que esperan a la vez no se cruzan en el mismo.
  thread_local kit::Runtime rt = std::move(kit::crear_runtime().valor());
  return {control_del_sistema(), rt};
}

// There are three outcomes: an open service, an empty optional when it does not exist, and an
// error for the rest. Callers must check the optional before using it.
Resultado<std::optional<ServicioAbierto>> abrir(Entorno e, std::string_view nombre, std::uint32_t acceso) {
  TAVRO_PROBAR(const ManejadorServicio gestor, e.scm.abrir_gestor());
  ServicioAbierto cierre_del_gestor(e.scm, gestor);
  auto servicio = e.scm.abrir_servicio(gestor, a_utf16(nombre), acceso);
  if (servicio.ok()) return std::optional<ServicioAbierto>(std::in_place, e.scm, *servicio);
  if (es_codigo(servicio.error(), ERROR_NO_EXISTE)) return std::optional<ServicioAbierto>();
  return std::move(servicio).error();
}

Hecho arrancar(Entorno e, const std::optional<std::string>& argumento) {
  TAVRO_PROBAR(auto servicio, abrir(e, NOMBRE, ACCESO_ARRANCAR));
  if (!servicio) return Error::mensaje("el servicio no existe", Categoria::no_encontrado);
  std::vector<std::u16string> args;
  if (argumento) args.push_back(a_utf16(*argumento));
  auto r = e.scm.iniciar(servicio->manejador(), args);
  // A service already running is what the caller wanted, so that code counts as success.
  if (!r.ok() && !es_codigo(r.error(), ERROR_YA_EN_MARCHA)) return r;
  return {};
}

// True means that the service was running and has been seen stopped; false means that it did not
// exist or was not active.
Resultado<bool> detener(Entorno e) {
  TAVRO_PROBAR(auto servicio, abrir(e, NOMBRE, ACCESO_DETENER));
  if (!servicio) return false;
  auto estado = e.scm.pedir_parada(servicio->manejador());
  if (!estado.ok()) {
    if (es_codigo(estado.error(), ERROR_NO_ACTIVO)) return false;
    return std::move(estado).error();
  }
  TAVRO_COMPROBAR(esperar_parada(e, servicio->manejador(), *estado));
  return true;
}

// Only waits and requests no stop: if nobody else has asked for one, the call ends in the time
// limit error. A missing service counts as stopped.
Hecho esperar_detenido(Entorno e) {
  TAVRO_PROBAR(auto servicio, abrir(e, NOMBRE, ACCESO_CONSULTAR));
  if (!servicio) return {};
  TAVRO_PROBAR(const auto estado, e.scm.consultar(servicio->manejador()));
  return esperar_parada(e, servicio->manejador(), estado);
}

// Sleeps between queries for a tenth of the wait the service announces, kept between 1 and 10
// seconds: 0 ms gives 1 s, 30000 ms gives 3 s and 200000 ms gives 10 s.
Hecho esperar_parada(Entorno e, ManejadorServicio servicio, EstadoDelServicio estado) {
  const auto inicio = e.rt.reloj().ahora();
  while (true) {
    // El estado se mira antes que el tiempo: un servicio que ya informa
    // detenido vale aunque se haya pasado el límite.
    if (estado.estado == DETENIDO) return {};
    // The limit is tested only between sleeps, so the total wait can pass it by about one sleep.
    if (e.rt.reloj().ahora() - inicio > LIMITE_DE_PARADA)
      return Error::mensaje("el servicio no se detuvo a tiempo", Categoria::plazo_agotado);
    (void)e.rt.bloquear(
        kit::dormir(std::clamp(milliseconds(estado.espera_ms / 10), milliseconds(1000), milliseconds(10000))));
    TAVRO_PROBAR(estado, e.scm.consultar(servicio));
  }
}

Resultado<bool> existe(Entorno e) {
  TAVRO_PROBAR(auto servicio, abrir(e, NOMBRE, ACCESO_CONSULTAR));
  return servicio.has_value();
}

Hecho borrar(Entorno e) {
  TAVRO_PROBAR(auto servicio, abrir(e, NOMBRE, ACCESO_BORRAR));
  if (!servicio) return {};
  return e.scm.borrar(servicio->manejador());
}

Hecho configurar(Entorno e, ManejadorServicio servicio, std::string_view descripcion,
                 const std::vector<std::string>& privilegios) {
  // Each name ends in a null and one more null closes the list: "A" and "B" become A\0B\0\0.
  PrivilegiosRequeridos p;
  for (const auto& nombre : privilegios) {
    p.multicadena += a_utf16(nombre);
    p.multicadena.push_back(u'\0');
  }
  p.multicadena.push_back(u'\0');
  const Configuracion pasos[] = {
      Descripcion{a_utf16(descripcion)},
      AccionesDeFallo{86400, {{1, 5000}, {1, 30000}, {1, 60000}}},
      // Así una parada con código de salida (el 1066 del anfitrión) también
      // reinicia el servicio.
      FallosSinCaida{true},
      TipoDeSid{1},
      std::move(p),
  };
  // The first step that fails ends the call, and the steps before it stay applied.
  for (const auto& paso : pasos) TAVRO_COMPROBAR(e.scm.configurar(servicio, paso));
  return {};
}

}  // namespace tavro::windows::servicio
