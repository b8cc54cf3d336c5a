/*
 * Plugs the control plane into the network process. enganchar fills the hooks of OpcionesRed,
 * nearly all of which share one Enganche that creates the plane on first use. Incoming messages go
 * from a hook to atender, and any reply goes back on the same stream. In the other direction the
 * plane acts through EntornoRed, which reaches the store, the peer views and the links, and sends
 * through ConexionDeEnlace. The hooks have to be in place before the options are handed to
 * red::papel_de_red.
 */
#include "tunel/control/en_red.hpp"

#include <mutex>

#include "identidad/declaracion.hpp"
#include "merkle/arbol.hpp"
#include "tavro/aleatorio.hpp"
#include "tunel/control/adopcion.hpp"
#include "tunel/control/conexion_nexo.hpp"
#include "tunel/control/eventos_control.hpp"
#include "tunel/control/latido.hpp"
#include "tunel/control/mensajes.hpp"
#include "tunel/control/ping.hpp"
#include "tunel/control/recalcular.hpp"
#include "tunel/control/reconciliar.hpp"
#include "tunel/red/enlace/mensajes.hpp"
#include "tunel/red/papel.hpp"
#include "tunel/red/tabla_equipos.hpp"

namespace tavro::control {

namespace {

// Requests open their own stream through peticion_por_stream, but one-way messages go through the
// link layer, which needs the context. That context is counted here, so it lives at least as long
// as this wrapper.
class ConexionDeEnlace final : public ConexionControl {
 public:
  ConexionDeEnlace(red::Contexto ctx, red::ConexionEnlace c) : ctx_(std::move(ctx)), c_(std::move(c)) {}

  kit::Tarea<Resultado<std::unique_ptr<Respuesta>>> enviar_peticion(proto::Bytes mensaje) override {
    return peticion_por_stream(c_.conexion, std::move(mensaje));
  }
  void enviar_mensaje(proto::Mensaje m) override { enlace::enviar_mensaje(ctx_, c_, std::move(m)); }
  bool por_relay() const override {
    const auto camino = red::camino_de_conexion(c_);
    return camino && camino->relay;
  }
  bool viva() const override { return c_.viva(); }
  void cerrar(std::uint64_t codigo, std::string_view motivo) override { c_.conexion.cerrar(codigo, motivo); }

 private:
  red::Contexto ctx_;
  red::ConexionEnlace c_;
};

// La cola de consultas de un enlace: su respuesta pasa a la ranura del ping.
class ColaDeEnlace final : public ColaDeConsultas {
 public:
  ColaDeEnlace(kit::Ejecutor e, kit::Emisor<red::Consulta> cola) : e_(std::move(e)), cola_(std::move(cola)) {}

  // Chains two slots: the link queue gets the sender of a new one, and pasar turns what arrives
  // there into the Eco the ping awaits. The result tells only whether the query was queued, not
  // whether it was answered. If queuing fails, consulta is destroyed on return without a value.
  kit::Tarea<kit::Cancelable<bool>> encolar(Consulta consulta) override {
    auto ranura = kit::ranura<Resultado<red::RespuestaConsulta>>();
    auto encolada = co_await cola_.enviar(std::move(ranura.first));
    if (encolada.cancelada() || !*encolada) co_return encolada;
    kit::lanzar(e_, pasar(std::move(ranura.second), std::move(consulta)));
    co_return true;
  }

 private:
  // Static and with both ends by value, so it can outlive the ColaDeEnlace that launched it.
  static kit::Tarea<void> pasar(kit::RanuraReceptor<Resultado<red::RespuestaConsulta>> r, Consulta c) {
    auto recibida = co_await r.recibir();
    // El enlace la soltó sin contestar: al soltar la del ping, este lo ve.
    if (recibida.cancelada() || !*recibida) co_return;
    // The first star opens the cancellation wrapper and the second the optional; what remains may
    // still be an error, which is passed on as it is.
    auto& respuesta = **recibida;
    if (!respuesta.ok()) {
      c.enviar(std::move(respuesta).error());
      co_return;
    }
    Eco eco;
    eco.info = std::move(respuesta->info);
    eco.tiempo = respuesta->rtt;
    eco.relay = respuesta->relay;
    c.enviar(std::move(eco));
  }

  kit::Ejecutor e_;
  kit::Emisor<red::Consulta> cola_;
};

// Snapshot of the ids, taken under the lock so the caller can use it without holding it.
std::vector<Id> presentes(red::ContextoRed& ctx) {
  std::lock_guard cerrojo(ctx.enlaces.m);
  std::vector<Id> r;
  r.reserve(ctx.enlaces.tabla.equipos.size());
  for (const auto& [id, _] : ctx.enlaces.tabla.equipos) r.push_back(id);
  return r;
}

// Lo que el plano de control usa del proceso de red. Guarda el contexto sin
// contarlo: el contexto guarda los ganchos, y estos el plano.
class EntornoRed final : public Entorno {
 public:
  // The ids, epoch and executor are copied once, so their getters work without the context and do
  // not follow a later change of epoch in the store. The key is copied as well.
  EntornoRed(const red::Contexto& ctx, const Secreto& llave)
      : ctx_(ctx), ejecutor_(ctx->ejecutor), equipo_(ctx->equipo), id_red_(ctx->id_red),
        epoca_(ctx->almacen->epoca()), llave_(llave.bytes()) {}

  Id equipo() const override { return equipo_; }
  Id id_red() const override { return id_red_; }
  std::uint64_t epoca() const override { return epoca_; }
  kit::Ejecutor ejecutor() override { return ejecutor_; }

  std::shared_ptr<const merkle::Hojas> hojas_merkle() override { return ctx()->almacen->hojas_merkle(); }
  bool aplicar_lote(std::vector<proto::Firmado> lote, const Procedencia& de) override {
    // Only reconciliation keeps its own origin; every other kind of Procedencia is handed to the
    // store as coming from the peer.
    const auto origen = de.tipo == Procedencia::Tipo::de_reconciliacion ? red::OrigenLote::de_reconciliacion(de.equipo)
                                                                        : red::OrigenLote::de_equipo(de.equipo);
    return ctx()->almacen->aplicar_lote(std::move(lote), origen);
  }
  void actualizar_tabla_equipos() override { red::actualizar_tabla_equipos(ctx()); }
  AjustesDeControl ajustes_de_control() override {
    const auto d = ctx()->almacen->datos_de_control();
    return AjustesDeControl{d.version_minima, d.excluir_viejas, d.control};
  }
  void anotar_evento(const proto::Evento& e) override { ctx()->almacen->anotar_evento(e); }
  void ofrecer_evento(proto::Evento e) override { ctx()->almacen->ofrecer_evento(std::move(e)); }
  proto::Info info_propia() override { return ctx()->almacen->info_propia(); }
  std::uint64_t azar() override { return ctx()->almacen->semilla().siguiente(); }

  std::uint64_t segundos_unix() override { return ctx()->almacen->ahora(); }
  kit::Instante monotono() override { return kit::ahora(ejecutor_); }
  proto::Firmado firmar(std::uint32_t tipo, proto::Bytes cuerpo) override {
    // The fixed-size span does not check the length: the key must hold at least 32 bytes.
    return identidad::firmar_declaracion(tipo, std::move(cuerpo), std::span<const std::uint8_t, 32>(llave_.bytes().data(), 32));
  }

  bool guardar_info(const Id& par, const proto::Info& info) override {
    auto c = ctx();
    std::lock_guard cerrojo(c->m_vistas);
    const auto it = c->vistas.find(par);
    // Only an existing view is updated; an unknown peer gives false and no view is created for it.
    if (it == c->vistas.end()) return false;
    it->second.info = info;
    return true;
  }
  bool tiene_vista(const Id& par) override {
    auto c = ctx();
    std::lock_guard cerrojo(c->m_vistas);
    return c->vistas.count(par) > 0;
  }
  std::vector<std::pair<Id, Conexion>> conexiones_vivas() override {
    auto c = ctx();
    std::vector<std::pair<Id, red::ConexionEnlace>> vivas;
    {
      // Live connections are copied under the lock and wrapped after its release. One may close in
      // between, so a connection in the result can already be dead when it is used.
      std::lock_guard cerrojo(c->m_vistas);
      for (const auto& [id, v] : c->vistas)
        if (v.conexion && v.conexion->viva()) vivas.emplace_back(id, *v.conexion);
    }
    std::vector<std::pair<Id, Conexion>> r;
    for (auto& [id, conexion] : vivas) r.emplace_back(id, conexion_de_enlace(c, conexion));
    return r;
  }

  void asegurar_enlace(const Id& par) override { (void)red::enlace_de(ctx(), par); }
  bool enviar_por_enlace(const Id& par, proto::Mensaje m) override {
    auto enlace = red::enlace_de(ctx(), par);
    // Does not wait for room: false covers both a missing link and a queue that did not take the
    // message.
    return enlace && enlace->mensajes.intentar_enviar(std::move(m)) == kit::Envio::enviado;
  }
  std::unique_ptr<ColaDeConsultas> consultas_de(const Id& par) override {
    auto enlace = red::enlace_de(ctx(), par);
    if (!enlace) return nullptr;
    return std::make_unique<ColaDeEnlace>(ejecutor_, enlace->consultas);
  }

  kit::Tarea<bool> avisar(proto::Aviso aviso) override {
    auto c = ctx();
    auto enviado = co_await c->avisos.enviar(std::move(aviso));
    co_return !enviado.cancelada() && *enviado;
  }
  void publicar_latido(std::uint64_t fecha, bool avisado, const std::optional<proto::Firmado>& ultimo) override {
    // The three fields change under one lock, so a reader holding m_latido cannot pair a new date
    // with an old heartbeat.
    auto c = ctx();
    std::lock_guard cerrojo(c->m_latido);
    c->latido.fecha = fecha;
    c->latido.avisado = avisado;
    c->latido.ultimo = ultimo;
  }

 private:
  // El contexto vive lo que el proceso; quien llama al plano lo tiene vivo.
  red::Contexto ctx() const { return ctx_.lock(); }

  std::weak_ptr<red::ContextoRed> ctx_;
  kit::Ejecutor ejecutor_;
  Id equipo_, id_red_;
  std::uint64_t epoca_;
  Secreto llave_;
};

// El plano del proceso, creado con el contexto la primera vez que un gancho lo pide.
class Enganche {
 public:
  Enganche(const Secreto& llave, TiemposControl tiempos) : llave_(llave.bytes()), tiempos_(tiempos) {}
  // Creation happens under the mutex, so hooks racing on the first call get the same plane. Later
  // calls ignore ctx and return the existing one, which ties an Enganche to a single context.
  Plano plano(const red::Contexto& ctx) {
    std::lock_guard cerrojo(m_);
    if (!plano_) {
      plano_ = std::make_shared<PlanoControl>(std::make_shared<EntornoRed>(ctx, llave_), tiempos_);
      // Captures nothing, so storing it in the context's store adds no reference back to the
      // plane.
      ctx->almacen->raiz_merkle = [](std::span<const identidad::Bytes32> hojas) { return merkle::raiz(hojas); };
    }
    return plano_;
  }
  // El plano si ya se creó.
  Plano ya() {
    std::lock_guard cerrojo(m_);
    return plano_;
  }

 private:
  std::mutex m_;
  Secreto llave_;
  TiemposControl tiempos_;
  Plano plano_;
};

// One handler serves all message types because atender receives the whole message. Its error goes
// back to the link layer with no reply written; an empty optional means there is nothing to answer
// and counts as success; otherwise the bytes are written to the stream the message came on.
red::ManejadorMensaje manejador(std::shared_ptr<Enganche> e) {
  return [e](red::Contexto ctx, red::MensajeRecibido& r) -> kit::Tarea<Hecho> {
    auto respuesta = co_await atender(e->plano(ctx), r.equipo, conexion_de_enlace(ctx, r.conexion), std::move(r.mensaje));
    if (!respuesta.ok()) co_return std::move(respuesta).error();
    if (!respuesta->has_value()) co_return Hecho{};
    auto escrita = co_await enlace::responder(r.respuesta, **respuesta, ctx->tiempos.plazo_mensaje);
    co_return escrita;
  };
}

// Translated name by name rather than cast, so the two enums need not share their numbering.
// Anything not matched ends as otro.
red::ClaseDeEquipo a_clase(ClaseDeEquipo c) {
  switch (c) {
    case ClaseDeEquipo::objetivo: return red::ClaseDeEquipo::objetivo;
    case ClaseDeEquipo::vecino: return red::ClaseDeEquipo::vecino;
    case ClaseDeEquipo::otro: break;
  }
  return red::ClaseDeEquipo::otro;
}

}  // namespace

// Each call makes a new wrapper, so two pointers for the same link connection compare as
// different.
Conexion conexion_de_enlace(const red::Contexto& ctx, const red::ConexionEnlace& conexion) {
  return std::make_shared<ConexionDeEnlace>(ctx, conexion);
}

// Call it once per OpcionesRed. Each call makes its own Enganche and so its own plane; a second
// call would replace the message handlers but chain al_arrancar, leaving two planes being watched.
void enganchar(red::OpcionesRed& opciones, const Secreto& llave, TiemposControl tiempos) {
  auto e = std::make_shared<Enganche>(llave, tiempos);
  auto& g = opciones.ganchos;
  // Starts at 1, so slot 0 keeps whatever it had: of four slots, 1, 2 and 3 are set.
  for (std::size_t i = 1; i < g.mensajes.size(); ++i) g.mensajes[i] = manejador(e);
  g.al_adoptar = [e](red::Contexto ctx, const red::IdEquipo& id, const red::ConexionEnlace& c) {
    al_adoptar(e->plano(ctx), id, conexion_de_enlace(ctx, c));
  };
  // Este gancho no recibe el contexto contado; el plano ya existe, porque la
  // tabla de equipos se hace antes que ningún enlace (y sin él, nadie es objetivo).
  g.clase_de_equipo = [e](red::ContextoRed&, const red::IdEquipo& id) {
    const auto plano = e->ya();
    return plano ? a_clase(clase_de_equipo(*plano, id)) : red::ClaseDeEquipo::otro;
  };
  g.marcar_conectado = [e](red::Contexto ctx, const red::IdEquipo& id, bool conectado) {
    // presentes has released the table lock by the time marcar_conectado runs.
    marcar_conectado(*e->plano(ctx), id, conectado, presentes(*ctx));
  };
  g.recalcular_vecinos = [e](red::Contexto ctx, const std::vector<red::IdEquipo>& en_tabla) {
    recalcular_vecinos_control(*e->plano(ctx), en_tabla);
  };
  // Needs no plane, only the connection, so it does not capture the Enganche.
  g.pedir = [](red::Contexto ctx, red::ConexionEnlace c) -> kit::Tarea<Resultado<red::RespuestaConsulta>> {
    auto eco = co_await pedir(conexion_de_enlace(ctx, c), numero_al_azar(), ctx->tiempos.plazo_mensaje);
    if (!eco.ok()) co_return std::move(eco).error();
    red::RespuestaConsulta r;
    // A missing Info becomes a default one, so an Eco rebuilt by ColaDeEnlace from this reply
    // holds an Info even when the peer sent none.
    r.info = eco->info.value_or(proto::Info{});
    r.rtt = eco->tiempo;
    r.relay = eco->relay;
    co_return r;
  };
  g.lanzar_reconciliacion = [e](red::Contexto ctx, const red::IdEquipo& id, const red::ConexionEnlace& c) {
    lanzar_reconciliacion(e->plano(ctx), id, conexion_de_enlace(ctx, c));
  };
  g.enlazar_nodo_de_control = [e](red::Contexto ctx, const red::IdEquipo& id) {
    enlazar_nodo_de_control(*e->plano(ctx), id);
  };
  g.encolar_para_control = [e](red::Contexto ctx, const proto::Evento& evento) {
    encolar_para_control(*e->plano(ctx), evento);
  };
  g.ping = [e](red::Contexto ctx, const proto::PingOrden& orden) {
    kit::lanzar(ctx->ejecutor, tarea_ping(e->plano(ctx), orden, ctx->avisos));
  };
  // The previous callback is moved into the lambda before the assignment replaces it, and it runs
  // after vigilar has been launched. This is also where the plane gets created if no hook has
  // asked for it yet.
  opciones.al_arrancar = [e, antes = std::move(opciones.al_arrancar)](const red::Contexto& ctx) {
    kit::lanzar(ctx->ejecutor, vigilar(e->plano(ctx)));
    if (antes) antes(ctx);
  };
}

kit::Tarea<Hecho> papel_de_red(proceso_de_red::Arranque arranque) {
  red::OpcionesRed opciones;
  // Has to come before arranque is moved away. The Enganche keeps its own copy of the key, so the
  // hooks do not depend on arranque afterwards.
  enganchar(opciones, arranque.llave);
  auto r = co_await red::papel_de_red(std::move(arranque), std::move(opciones));
  co_return r;
}

}  // namespace tavro::control
