// El actor del vigilante: una tarea que espera a la vez el plazo de rebote,
// el tic, los avisos del sistema y las peticiones de su dueño, y relee el
// estado una vez por ráfaga.

#include "lindero/netmon.hpp"

#include <mutex>

#include "kit/intervalo.hpp"
#include "kit/seleccion.hpp"
#include "kit/temporizador.hpp"
#include "lindero/registro.hpp"

namespace lindero::netmon {

namespace {

constexpr const char* ACTOR = "lindero::netmon::actor";

// Un plazo único como fuente de la selección: da un elemento al vencer, y
// solo mientras está armado.
class Plazo {
 public:
  using Elemento = kit::Instante;
  explicit Plazo(const kit::Ejecutor& ejecutor) : temporizador_(ejecutor) {}
  // Replaces the previous deadline, which is what makes the debounce: notices at 0 and at 0.6
  // REBOTE lead to one reread at 1.6 REBOTE. If a wait is already registered, its timer is set
  // again for the new instant.
  void armar(kit::Instante fin) {
    fin_ = fin;
    if (apuntada_) apuntar(apuntada_);
  }
  // Disarms on delivery, so each armed deadline is given once.
  std::optional<Elemento> intentar() {
    if (!fin_ || temporizador_.reloj().ahora() < *fin_) return std::nullopt;
    const auto f = *fin_;
    fin_.reset();
    return f;
  }
  void apuntar(kit::Espera* e) {
    apuntada_ = e;
    if (!fin_) return;
    // The callback holds `this`, so a Plazo must stay at the same address while its timer is
    // armed; the Actor lives behind a unique_ptr.
    temporizador_.armar(*fin_, [this] {
      if (apuntada_) apuntada_->avisar();
    });
  }
  void quitar(kit::Espera* e) {
    // A wait that has already been replaced must not cancel the timer of its successor.
    if (apuntada_ != e) return;
    apuntada_ = nullptr;
    temporizador_.cancelar();
  }

 private:
  kit::Temporizador temporizador_;
  std::optional<kit::Instante> fin_;
  kit::Espera* apuntada_ = nullptr;
};

struct Actor {
  Actor(const kit::Ejecutor& ejecutor, std::shared_ptr<CeldaEstado> c, LeerEstado l)
      : celda(std::move(c)), leer(std::move(l)), tic(ejecutor, TIC, true), rebote(ejecutor),
        reloj(&kit::reloj_de(ejecutor)), ultimo_tick(reloj->ahora()) {}
  std::shared_ptr<CeldaEstado> celda;
  LeerEstado leer;
  std::unique_ptr<RegistroAvisos> registro;
  kit::Receptor<Aviso> avisos;
  kit::Receptor<Peticion> mensajes;
  kit::Intervalo tic;
  Plazo rebote;
  kit::Reloj* reloj;
  // Must stay declared after `reloj`: members initialise in declaration order and this one reads
  // the clock.
  kit::Instante ultimo_tick;
  bool pendiente = false;
  bool salto_de_reloj = false;
};

// After a clock jump the comparison is skipped and `last_unsuspend` is stamped, so the jump itself
// can be published even if the interfaces are the same.
void releer(Actor& a, bool salto) {
  registrar(Nivel::traza, ACTOR, "potential change");
  auto nuevo = a.leer();
  if (salto) {
    nuevo.last_unsuspend = a.reloj->ahora();
  } else if (nuevo == a.celda->actual().second) {
    registrar(Nivel::depuracion, ACTOR, "no changes detected");
    return;
  }
  a.celda->poner(std::move(nuevo));
}

kit::Tarea<void> bucle_actor(std::unique_ptr<Actor> a) {
  for (;;) {
    // The argument order fixes the indices of the switch and of std::get: 0 debounce, 1 tick, 2
    // system notices, 3 owner's requests.
    auto e = co_await kit::elegir(a->rebote, a->tic, a->avisos, a->mensajes);
    if (e.cancelada()) co_return;
    const auto ahora = a->reloj->ahora();
    switch (e->index()) {
      case 0:
        // The jump flag waits here until the debounce expires, so notices that arrive in between
        // do not erase it.
        releer(*a, a->salto_de_reloj);
        a->pendiente = false;
        a->salto_de_reloj = false;
        break;
      case 1: {
        registrar(Nivel::traza, ACTOR, "tick: wall_time_interval");
        // A clock that has not advanced, or went back, counts as zero elapsed time rather than a
        // negative one.
        const auto pasado = ahora > a->ultimo_tick ? ahora - a->ultimo_tick : kit::Duracion::zero();
        a->ultimo_tick = ahora;
        if (es_salto(pasado)) {
          a->salto_de_reloj = true;
          a->rebote.armar(ahora + REBOTE);
        }
        break;
      }
      case 2:
        if (!std::get<2>(*e)) {
          registrar(Nivel::depuracion, ACTOR, "shutting down, network monitor receiver gone");
          co_return;
        }
        registrar(Nivel::traza, ACTOR, "network activity detected");
        a->pendiente = true;
        a->rebote.armar(ahora + REBOTE);
        break;
      case 3:
        if (!std::get<3>(*e)) {
          registrar(Nivel::depuracion, ACTOR, "shutting down, actor receiver gone");
          co_return;
        }
        registrar(Nivel::traza, ACTOR, "external network activity detected");
        a->pendiente = true;
        a->rebote.armar(ahora + REBOTE);
        break;
    }
  }
}

}  // namespace

tavro::Error error_canal_cerrado() { return tavro::Error::mensaje("channel closed", tavro::Categoria::cerrado); }

// Por la categoría, en cualquier eslabón: con un contexto encima sigue siendo
// el canal cerrado.
bool es_canal_cerrado(const tavro::Error& error) { return error.tiene_categoria(tavro::Categoria::cerrado); }

// Version and value are copied under one lock, so the pair always matches.
std::pair<std::uint64_t, interfaces::State> CeldaEstado::actual() const {
  std::shared_lock l(cerrojo_);
  return {version_, valor_};
}

std::uint64_t CeldaEstado::version() const {
  std::shared_lock l(cerrojo_);
  return version_;
}

// An equal value neither raises the version nor wakes anyone. The inner block releases the lock
// before waking, since the waiters take it again in `actual`.
bool CeldaEstado::poner(interfaces::State nuevo) {
  {
    std::unique_lock l(cerrojo_);
    if (nuevo == valor_) return false;
    valor_ = std::move(nuevo);
    ++version_;
  }
  esperas_.avisar_todas();
  return true;
}

// Starts at the current version: the state present at creation is not reported as a change.
LectorEstado::LectorEstado(std::shared_ptr<CeldaEstado> celda) : celda_(std::move(celda)), vista_(celda_->version()) {}

std::optional<interfaces::State> LectorEstado::intentar() {
  auto [version, valor] = celda_->actual();
  // Intermediate states are skipped: a reader at version 3 with the cell at 6 gets only the value
  // of 6, once.
  if (version <= vista_) return std::nullopt;
  vista_ = version;
  return std::move(valor);
}

// The task uses `this`, so the reader must outlive it.
kit::Tarea<kit::Cancelable<interfaces::State>> LectorEstado::cambio() {
  return kit::esperar_hasta(celda_->esperas(), [this] { return intentar(); });
}

// Success means the request was queued, not that the state was reread; that comes after the
// debounce.
kit::Tarea<tavro::Hecho> MonitorRed::avisar_cambio() {
  auto r = co_await mensajes_.enviar(Peticion{});
  if (r.cancelada()) co_return tavro::Error::mensaje("cancelada");
  if (!*r) co_return error_canal_cerrado();
  co_return tavro::Hecho{};
}

tavro::Resultado<MonitorRed> crear_con(const kit::Ejecutor& ejecutor, LeerEstado leer, Registrar registrar_fn) {
  auto inicial = leer();
  auto celda = std::make_shared<CeldaEstado>(std::move(inicial));
  auto actor = std::make_unique<Actor>(ejecutor, celda, std::move(leer));
  auto [emisor_avisos, receptor_avisos] = kit::cola<Aviso>(CAPACIDAD_CANAL);
  auto registro = registrar_fn(ejecutor, std::move(emisor_avisos));
  // Nothing has been launched yet, so a failed registration just destroys the actor and returns
  // the cause wrapped.
  if (!registro) return tavro::Error::mensaje("actor error").sobre(std::move(registro).error());
  actor->registro = std::move(*registro);
  actor->avisos = std::move(receptor_avisos);
  auto [emisor, receptor] = kit::cola<Peticion>(CAPACIDAD_CANAL);
  actor->mensajes = std::move(receptor);
  // Launched last, once both receivers and the registration are in place, because the loop takes
  // ownership of the actor.
  kit::lanzar(ejecutor, bucle_actor(std::move(actor)));
  return MonitorRed(std::move(emisor), std::move(celda));
}

tavro::Resultado<MonitorRed> crear(const kit::Ejecutor& ejecutor) {
  // El lector se crea aquí, en el espacio de red de quien crea el vigilante.
  auto lector = std::make_shared<interfaces::LectorSistema>();
  // The lambda shares ownership of the reader, which thus lives as long as the actor that calls
  // it.
  return crear_con(ejecutor, [lector] { return lector->leer(); }, registrar_avisos);
}

}  // namespace lindero::netmon
