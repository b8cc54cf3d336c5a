/*
 * Runs a program body as a Windows service, or directly when the process was not started by the
 * SCM. ejecutar fills a shared slot and starts the dispatcher thread, then waits for a message.
 * ServiceMain (principal) registers its handler, reports that it is running and sends the
 * arguments; the body then runs on the thread that called ejecutar. Its outcome returns through a
 * second channel, so that ServiceMain can report the stop. Controls arrive separately in
 * manejar_control, which finds the hooks in the slot under its lock.
 */
#include "tavro_windows/servicio.hpp"

#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include "tavro_windows/canal_hilos.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::windows::servicio {

namespace {

// The three ways a start can end: ServiceMain delivered its arguments, the dispatcher failed, or
// it returned without ServiceMain taking the slot's sender.
struct ConArgumentos { std::vector<std::string> argumentos; };
struct FalloDelDespachador { std::shared_ptr<Error> error; };
struct NoArrancado {};
using ResultadoDeArranque = std::variant<ConArgumentos, FalloDelDespachador, NoArrancado>;

// preparada means ejecutar has filled the slot; registrada means manejador is valid for reports
// too.
enum class EstadoRanura { vacia, preparada, registrada };

// El único punto de encuentro del hilo del programa, el despachador,
// ServiceMain y el manejador de controles.
struct RanuraDelServicio {
  std::mutex candado;
  EstadoRanura estado = EstadoRanura::vacia;
  ManejadorDeEstado manejador = 0;
  interno::Emisor<ResultadoDeArranque> inicio;
  interno::Receptor<bool> desenlace;
  std::u16string nombre;
  Gancho al_detener = nullptr;
  Gancho al_recargar = nullptr;
  GestorDeServicios* gestor = nullptr;
};

// A static slot is needed because the callbacks from the SCM carry no pointer to the caller's data
// here. It serves one service at a time.
RanuraDelServicio& ranura() {
  static RanuraDelServicio r;
  return r;
}

constexpr EstadoInformado INFORME_ARRANCANDO{ARRANQUE_PENDIENTE, 0, 0, 0, 30000};
// The only report that accepts controls; while starting, stopping or stopped none are announced.
constexpr EstadoInformado INFORME_EN_MARCHA{EN_MARCHA, ACEPTA_PARAR_APAGADO_PARAMETROS, 0, 0, 0};
constexpr EstadoInformado INFORME_PARANDO{PARADA_PENDIENTE, 0, 0, 0, 30000};
constexpr EstadoInformado INFORME_DETENIDO{DETENIDO, 0, 0, 0, 0};
// Also a stopped state, but with an error code, so the SCM can tell a failure from a normal stop.
constexpr EstadoInformado INFORME_FALLIDO{DETENIDO, 0, ERROR_PROPIO_DEL_SERVICIO, 1, 0};

bool utf16_valido(const std::u16string& t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char16_t u = t[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= t.size() || t[i + 1] < 0xDC00 || t[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// El hilo del despachador se espera siempre antes de volver.
struct HiloUnido {
  // Destroying a std::thread that is still joinable ends the process. After an explicit join
  // joinable() is false, so the destructor does nothing.
  std::thread hilo;
  ~HiloUnido() {
    if (hilo.joinable()) hilo.join();
  }
};

}  // namespace

// Blocks until the body and the dispatcher have finished. The body gets the arguments when run as
// a service and nullopt when run outside the SCM.
Hecho ejecutar(GestorDeServicios& gestor, std::string_view nombre, Cuerpo cuerpo, Gancho al_detener,
               Gancho al_recargar) {
  const std::u16string nombre16 = a_utf16(nombre);
  auto [emisor_inicio, receptor_inicio] = interno::canal<ResultadoDeArranque>();
  // The value sent is true when the body failed.
  auto [emisor_desenlace, receptor_desenlace] = interno::canal<bool>();
  {
    auto& r = ranura();
    std::lock_guard g(r.candado);
    // Lo de una ejecución anterior se suelta aquí.
    r.inicio = std::move(emisor_inicio);
    r.desenlace = std::move(receptor_desenlace);
    r.estado = EstadoRanura::preparada;
    r.manejador = 0;
    r.nombre = nombre16;
    r.al_detener = al_detener;
    r.al_recargar = al_recargar;
    r.gestor = &gestor;
  }
  HiloUnido despachador;
  // Starts only after the slot is filled, since ServiceMain can run as soon as the dispatcher
  // connects.
  despachador.hilo = std::thread(hilo_despachador, std::ref(gestor), nombre16);

  auto mensaje = receptor_inicio.recibir();
  if (mensaje) {
    if (auto* con = std::get_if<ConArgumentos>(&*mensaje)) {
      Hecho resultado = cuerpo(std::move(con->argumentos));
      // El desenlace va antes de esperar al despachador: ServiceMain lo
      // necesita para informar DETENIDO, y solo entonces termina el despachador.
      emisor_desenlace.enviar(!resultado.ok());
      emisor_desenlace.soltar();
      despachador.hilo.join();
      return resultado;
    }
    if (auto* fallo = std::get_if<FalloDelDespachador>(&*mensaje)) {
      // This code only means that the process was started by hand, so the body runs here as an
      // ordinary program. Other dispatcher errors are returned.
      if (fallo->error->externo().codigo_sistema == ERROR_FUERA_DEL_SCM) {
        Hecho resultado = cuerpo(std::nullopt);
        despachador.hilo.join();
        return resultado;
      }
      despachador.hilo.join();
      return *fallo->error;
    }
  }
  despachador.hilo.join();
  return Error::mensaje("el SCM terminó el servicio sin llegar a iniciarlo");
}

// Whoever takes inicio out of the slot first sends the start message. If the dispatcher returns
// and the sender is still there, ServiceMain never claimed it, and this thread must answer or
// ejecutar would keep waiting.
void hilo_despachador(GestorDeServicios& gestor, std::u16string nombre) {
  Hecho r = gestor.despachar(nombre);
  interno::Emisor<ResultadoDeArranque> inicio;
  {
    auto& s = ranura();
    std::lock_guard g(s.candado);
    inicio = std::move(s.inicio);
  }
  if (!inicio) return;  // ServiceMain ya lo tomó
  if (!r.ok()) inicio.enviar(FalloDelDespachador{std::make_shared<Error>(std::move(r).error())});
  else inicio.enviar(NoArrancado{});
}

void principal(const std::vector<std::u16string>& argv) {
  std::vector<std::string> argumentos;
  // Starts at 1 because argv[0] is the service name. Arguments with a loose surrogate are left
  // out: {"svc", "-v"} gives {"-v"}.
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (utf16_valido(argv[i])) argumentos.push_back(de_utf16(argv[i]));

  auto& s = ranura();
  std::u16string nombre;
  GestorDeServicios* gestor;
  {
    std::lock_guard g(s.candado);
    if (s.estado == EstadoRanura::vacia) return;
    nombre = s.nombre;
    gestor = s.gestor;
  }
  // Called without the lock, because a control may arrive as soon as the handler is registered and
  // manejar_control takes the same lock.
  const ManejadorDeEstado manejador = gestor->registrar_manejador(nombre);
  if (manejador == 0) return;  // sin informe; el despachador dirá NoArrancado

  interno::Emisor<ResultadoDeArranque> inicio;
  interno::Receptor<bool> desenlace;
  {
    std::lock_guard g(s.candado);
    if (s.estado == EstadoRanura::vacia) return;
    s.estado = EstadoRanura::registrada;
    s.manejador = manejador;
    // Both ends leave the slot under the same lock that the dispatcher uses, so only one of the
    // two threads gets the sender.
    inicio = std::move(s.inicio);
    desenlace = std::move(s.desenlace);
  }
  if (!inicio || !desenlace) return;

  // The reports come before the message, so the body starts only once the SCM has been told that
  // the service is running.
  gestor->informar(manejador, INFORME_ARRANCANDO);
  gestor->informar(manejador, INFORME_EN_MARCHA);
  inicio.enviar(ConArgumentos{std::move(argumentos)});
  inicio.soltar();
  // Waits here while the body runs. A channel that closes without a value counts as a failure.
  const bool fallo = desenlace.recibir().value_or(true);
  gestor->informar(manejador, fallo ? INFORME_FALLIDO : INFORME_DETENIDO);
}

// Returns 0 for handled controls, and also for a stop that arrives while the slot is empty.
std::uint32_t manejar_control(std::uint32_t control, std::uint32_t, void*, void*) {
  auto& s = ranura();
  switch (control) {
    case CONTROL_PARAR:
    case CONTROL_APAGADO: {
      ManejadorDeEstado manejador;
      Gancho gancho;
      GestorDeServicios* gestor;
      bool registrada;
      {
        std::lock_guard g(s.candado);
        if (s.estado == EstadoRanura::vacia) return 0;
        // Copies what it needs and releases the lock, so that neither the report nor the stop hook
        // runs while holding it.
        manejador = s.manejador;
        gancho = s.al_detener;
        gestor = s.gestor;
        registrada = s.estado == EstadoRanura::registrada;
      }
      // Antes de que ServiceMain guarde su manejador no hay a quién informar,
      // pero la parada se pide igual.
      if (registrada) gestor->informar(manejador, INFORME_PARANDO);
      if (gancho) gancho();
      return 0;
    }
    case CONTROL_INTERROGAR:
      return 0;
    case CONTROL_PARAMETROS: {
      // Here the hook runs with the lock held, so it must not call anything that locks the slot
      // again.
      std::lock_guard g(s.candado);
      if (s.estado != EstadoRanura::vacia && s.al_recargar) s.al_recargar();
      return 0;
    }
    default:
      return ERROR_NO_IMPLEMENTADO;
  }
}

}  // namespace tavro::windows::servicio
