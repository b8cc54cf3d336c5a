/*
 * Simulates the filtering platform in memory, with sessions, transactions, arbitration, rejection
 * notices and failures on demand. Engines and subscriptions share one `Estado` with the model,
 * guarded by a single mutex, and remove their own entry when destroyed. Changes go to a session's
 * confirmed filters or, inside a transaction, to a working copy that replaces them on
 * confirmation. `clasificar` reads confirmed filters alone, picks a winner per sublayer and, on a
 * block, calls the subscribers once the mutex is free.
 */
#include "tavro_windows/wfp_modelo.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "tavro_windows/wfp_errores.hpp"

namespace tavro::windows {

namespace {

// Port conditions apply to these protocol numbers alone; with another protocol they fail even if
// the packet model carries a port.
bool tiene_puertos(std::uint8_t protocolo) {
  return protocolo == 6 || protocolo == 17 || protocolo == 33 || protocolo == 132 || protocolo == 136;
}

// Both ends are inclusive, and a packet without a port is never in range.
bool en_rango(std::optional<std::uint16_t> puerto, const RangoPuertos& r) {
  return puerto && *puerto >= r.desde && *puerto <= r.hasta;
}

// Clase de la condición (su índice en la variante) y si coincide con el paquete.
bool coincide(const CondicionWfp& c, const PaqueteModelo& p) {
  return std::visit(
      [&](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, condicion::InterfazLocal> ||
                      std::is_same_v<T, condicion::InterfazFisicaDeLlegada>) {
          return p.interfaz_local == v.luid;
        } else if constexpr (std::is_same_v<T, condicion::InterfazDeReenvio>) {
          return capa_de_reenvio(p.capa) && p.interfaz_reenvio == v.luid;
        } else if constexpr (std::is_same_v<T, condicion::DireccionRemota>) {
          return p.remota == v.direccion;
        } else if constexpr (std::is_same_v<T, condicion::Protocolo>) {
          return p.protocolo == v.numero;
        } else if constexpr (std::is_same_v<T, condicion::PuertosLocales>) {
          return tiene_puertos(p.protocolo) && en_rango(p.puerto_local, v.rango);
        } else if constexpr (std::is_same_v<T, condicion::PuertosRemotos>) {
          return tiene_puertos(p.protocolo) && en_rango(p.puerto_remoto, v.rango);
        } else {
          // The length check keeps a condition with an empty SID from matching a packet whose SID
          // is empty too.
          return v.sid.largo() > 0 && p.paquete == v.sid;
        }
      },
      c);
}

// Todas las clases presentes deben cumplirse; dentro de una clase basta una.
bool filtro_coincide(const FiltroWfp& f, const PaqueteModelo& p) {
  // One slot per condition class, indexed by the variant. Two remote addresses of which the second
  // matches leave their slot at 1 and then 2; if the protocol condition fails, its slot stays at 1
  // and the filter does not match. A filter without conditions leaves every slot at 0 and matches
  // any packet in its layer.
  std::array<int, std::variant_size_v<CondicionWfp>> estado{};  // 0 ausente, 1 sin cumplir, 2 cumplida
  for (const auto& c : f.condiciones) {
    int& e = estado[c.index()];
    // Once a class is met it stays met, so a later condition of the same class that fails cannot
    // undo it.
    if (e != 2) e = coincide(c, p) ? 2 : 1;
  }
  return std::none_of(estado.begin(), estado.end(), [](int e) { return e == 1; });
}

std::string nombre_op(ModeloWfp::Operacion op) {
  switch (op) {
    case ModeloWfp::Operacion::abrir: return "abrir";
    case ModeloWfp::Operacion::empezar: return "empezar";
    case ModeloWfp::Operacion::anadir: return "anadir";
    case ModeloWfp::Operacion::borrar: return "borrar";
    case ModeloWfp::Operacion::confirmar: return "confirmar";
    case ModeloWfp::Operacion::abortar: return "abortar";
    case ModeloWfp::Operacion::suscribir: return "suscribir";
  }
  return "?";
}

}  // namespace

// Held through `shared_ptr` by the model, its engines and its subscriptions, so an engine can
// still lock and clean up after the model itself is gone.
struct ModeloWfp::Estado {
  struct Sesion {
    std::string subcapa;
    TipoSesion tipo;
    std::map<std::uint64_t, FiltroWfp> confirmados;
    std::map<std::uint64_t, FiltroWfp> pendientes;  // la copia de trabajo de la transacción
  };

  mutable std::mutex candado;
  // Shared by all sessions, so a filter id identifies one filter across the whole model.
  std::uint64_t siguiente_id = 1;
  std::uint64_t siguiente_sesion = 1;
  std::uint64_t pid = 1;
  std::map<std::uint64_t, Sesion> sesiones;  // por número de sesión
  std::set<std::string> subcapas;
  std::map<Operacion, unsigned> fallos;  // cuenta atrás hasta el fallo
  std::uint64_t siguiente_suscripcion = 1;
  std::map<std::uint64_t, std::shared_ptr<ManejadorRechazo>> suscriptores;

  // Cuenta una llamada; devuelve el fallo si le toca.
  std::optional<Error> tocar(Operacion op) {
    // The caller must hold `candado`. With a count of 3, two calls pass and the third fails; the
    // entry is then erased, so the fourth passes again.
    auto it = fallos.find(op);
    if (it == fallos.end()) return std::nullopt;
    if (--it->second > 0) return std::nullopt;
    fallos.erase(it);
    return error_wfp("fallo inyectado en " + nombre_op(op), CODIGO_FALLO_INYECTADO);
  }
};

namespace {

class MotorModelo final : public MotorWfp {
 public:
  MotorModelo(std::shared_ptr<ModeloWfp::Estado> e, std::uint64_t n) : e_(std::move(e)), n_(n) {}
  // Closing the session drops its confirmed and pending filters together and frees the sublayer
  // name, so that it can be opened again. The name is read through the iterator, hence the session
  // is erased last.
  ~MotorModelo() override {
    std::lock_guard g(e_->candado);
    auto it = e_->sesiones.find(n_);
    e_->subcapas.erase(it->second.subcapa);
    e_->sesiones.erase(it);
  }

 private:
  // Las primitivas; la máquina de estados de `MotorWfp` decide cuándo caben.
  Resultado<std::uint64_t> anadir(const FiltroWfp& filtro, EstadoTransaccion estado) override {
    std::lock_guard g(e_->candado);
    // The injected failure is checked before anything changes, so a failed call uses up no id and
    // leaves the filters as they were.
    if (auto f = e_->tocar(ModeloWfp::Operacion::anadir)) return std::move(*f);
    const auto id = e_->siguiente_id++;
    vigentes(estado)[id] = filtro;
    return id;
  }

  Hecho borrar(std::uint64_t id, EstadoTransaccion estado) override {
    std::lock_guard g(e_->candado);
    if (auto f = e_->tocar(ModeloWfp::Operacion::borrar)) return std::move(*f);
    if (vigentes(estado).erase(id) == 0) return error_filtro_inexistente(id);
    return {};
  }

  Hecho empezar() override {
    std::lock_guard g(e_->candado);
    if (auto f = e_->tocar(ModeloWfp::Operacion::empezar)) return std::move(*f);
    auto& s = sesion();
    // The transaction starts from a full copy, so ids confirmed earlier can be deleted within it
    // while `clasificar` keeps seeing the old set.
    s.pendientes = s.confirmados;
    return {};
  }

  Hecho confirmar() override {
    std::lock_guard g(e_->candado);
    if (auto f = e_->tocar(ModeloWfp::Operacion::confirmar)) return std::move(*f);
    auto& s = sesion();
    // An injected failure returns before this point, leaving the working copy intact and the
    // confirmed set unchanged.
    s.confirmados = std::move(s.pendientes);
    s.pendientes.clear();
    return {};
  }

  Hecho abortar() override {
    std::lock_guard g(e_->candado);
    if (auto f = e_->tocar(ModeloWfp::Operacion::abortar)) return std::move(*f);
    sesion().pendientes.clear();
    return {};
  }

  // Call it with `candado` held: it does not lock by itself, and the reference points into the
  // shared map.
  ModeloWfp::Estado::Sesion& sesion() { return e_->sesiones.at(n_); }
  std::map<std::uint64_t, FiltroWfp>& vigentes(EstadoTransaccion estado) {
    auto& s = sesion();
    return estado == EstadoTransaccion::en_transaccion ? s.pendientes : s.confirmados;
  }

  std::shared_ptr<ModeloWfp::Estado> e_;
  std::uint64_t n_;
};

class SuscripcionModelo final : public SuscripcionRechazos {
 public:
  SuscripcionModelo(std::shared_ptr<ModeloWfp::Estado> e, std::uint64_t n) : e_(std::move(e)), n_(n) {}
  ~SuscripcionModelo() override {
    std::lock_guard g(e_->candado);
    e_->suscriptores.erase(n_);
  }

 private:
  std::shared_ptr<ModeloWfp::Estado> e_;
  std::uint64_t n_;
};

}  // namespace

ModeloWfp::ModeloWfp() : estado_(std::make_shared<Estado>()) {}
ModeloWfp::~ModeloWfp() = default;

Resultado<std::unique_ptr<MotorWfp>> ModeloWfp::abrir(TipoSesion tipo) {
  std::lock_guard g(estado_->candado);
  if (auto f = estado_->tocar(Operacion::abrir)) return std::move(*f);
  // The policy name is the same for every process, so the model admits one such session at a time.
  // The outbound name includes the process number, which allows one per process: 1 gives
  // `salidas:0000000000000001`.
  const std::string subcapa =
      tipo == TipoSesion::politica ? "politica" : fmt::format("salidas:{:016x}", estado_->pid);
  // The insertion doubles as the duplicate check, and it comes before the session is created so
  // that a refusal leaves nothing behind.
  if (!estado_->subcapas.insert(subcapa).second) return error_subcapa_existente(tipo);
  const auto n = estado_->siguiente_sesion++;
  estado_->sesiones[n] = Estado::Sesion{subcapa, tipo, {}, {}};
  return std::unique_ptr<MotorWfp>(std::make_unique<MotorModelo>(estado_, n));
}

Resultado<std::unique_ptr<SuscripcionRechazos>> ModeloWfp::suscribir(ManejadorRechazo manejador) {
  std::lock_guard g(estado_->candado);
  if (auto f = estado_->tocar(Operacion::suscribir)) return std::move(*f);
  const auto n = estado_->siguiente_suscripcion++;
  estado_->suscriptores[n] = std::make_shared<ManejadorRechazo>(std::move(manejador));
  return std::unique_ptr<SuscripcionRechazos>(std::make_unique<SuscripcionModelo>(estado_, n));
}

Clasificacion ModeloWfp::clasificar(const PaqueteModelo& p) {
  Clasificacion r;
  // Copies of the shared pointers keep each handler alive even if its subscription is destroyed
  // between releasing the mutex and the call.
  std::vector<std::shared_ptr<ManejadorRechazo>> avisar;
  {
    std::lock_guard g(estado_->candado);
    // Las subcapas se recorren en orden de clave (todas pesan lo mismo).
    std::map<std::string, const Estado::Sesion*> por_subcapa;
    for (const auto& [n, s] : estado_->sesiones) por_subcapa[s.subcapa] = &s;
    for (const auto& [clave, s] : por_subcapa) {
      const FiltroWfp* ganador = nullptr;
      std::uint64_t id_ganador = 0;
      for (const auto& [id, f] : s->confirmados) {
        if (f.capa != p.capa || !filtro_coincide(f, p)) continue;
        // The best filter so far is replaced only by one that goes before it in arbitration, so
        // the map's order does not affect the result.
        if (!ganador || antes_en_arbitraje(f, id, *ganador, id_ganador)) ganador = &f, id_ganador = id;
      }
      if (!ganador) continue;
      // A block is final and ends the walk, even over a permit from an earlier sublayer. If
      // `politica` permits with filter 3 and a `salidas` sublayer blocks with filter 7, the result
      // is a block by 7.
      if (ganador->bloquear) {
        r = {Veredicto::bloquear, id_ganador};
        break;
      }
      // A permit does not stop the walk, since a later sublayer may still block. With several
      // permits, the first one's id is reported.
      if (r.veredicto == Veredicto::sin_coincidencia) r = {Veredicto::permitir, id_ganador};
    }
    if (r.veredicto == Veredicto::bloquear)
      for (const auto& [n, m] : estado_->suscriptores) avisar.push_back(m);
  }
  // Handlers run outside the mutex, so they may call back into the model; `std::mutex` is not
  // recursive, and doing so under the lock would hang.
  if (!avisar.empty()) {
    DatosEventoRed d;
    d.tipo = EVENTO_RECHAZO_CLASIFICACION;
    d.con_rechazo = true;
    d.id_filtro = *r.filtro;
    d.banderas = BANDERA_VERSION_IP | BANDERA_DIRECCION_REMOTA | BANDERA_PROTOCOLO;
    d.ip_v6 = p.remota.es_v6();
    d.remota_v4 = p.remota.numero_v4();
    d.remota_v6 = p.remota.bytes;
    d.protocolo = p.protocolo;
    // The flag is set only when the packet has a local port, so the handler can tell a missing
    // port from a real one.
    if (p.puerto_local) d.banderas |= BANDERA_PUERTO_LOCAL, d.puerto_local = *p.puerto_local;
    for (const auto& m : avisar) evento_de_rechazo(m.get(), d);
  }
  return r;
}

// Makes the nth call from now fail, once. Zero cancels a pending failure, and a new count replaces
// the previous one.
void ModeloWfp::inyectar_fallo(Operacion operacion, unsigned n) {
  std::lock_guard g(estado_->candado);
  if (n == 0) estado_->fallos.erase(operacion);
  else estado_->fallos[operacion] = n;
}

// Affects later openings only: sessions already open keep the sublayer name they stored.
void ModeloWfp::poner_proceso(std::uint64_t pid) {
  std::lock_guard g(estado_->candado);
  estado_->pid = pid;
}

std::vector<FiltroInstalado> ModeloWfp::filtros() const {
  std::lock_guard g(estado_->candado);
  std::vector<FiltroInstalado> r;
  for (const auto& [n, s] : estado_->sesiones)
    for (const auto& [id, f] : s.confirmados) r.push_back({id, s.tipo, f});
  // Sessions are walked one after another, so ids can come out interleaved: 1 and 3 from one
  // session, then 2 from the next. Sorting restores the order of creation.
  std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return r;
}

std::size_t ModeloWfp::sesiones_abiertas() const {
  std::lock_guard g(estado_->candado);
  return estado_->sesiones.size();
}

}  // namespace tavro::windows
