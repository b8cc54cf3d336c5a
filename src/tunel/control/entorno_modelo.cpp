/*
 * Runs a control plane over an in-memory network state and notes down what it hands to the rest of
 * the process, so that a test can look at it. conectar prepares what the other calls need for a
 * peer: its connection, its view and a queue of echo queries served by a coroutine. consultas_de
 * gives out senders to that queue, while aplicar_lote changes the state, drops the cached leaves
 * and, if asked, forwards what was accepted.
 */
#include "tunel/control/entorno_modelo.hpp"

#include "identidad/declaracion.hpp"
#include "identidad/firma.hpp"

namespace tavro::control {

EntornoModelo::EntornoModelo(kit::Ejecutor ejecutor, identidad::EstadoRed e, std::array<std::uint8_t, 32> semilla,
                             std::uint64_t epoca, std::uint64_t ahora_unix)
    : estado(std::move(e)),
      unix(ahora_unix),
      ejecutor_(std::move(ejecutor)),
      semilla_(semilla),
      equipo_(identidad::publica_de_semilla(semilla)),
      epoca_(epoca),
      creado_(kit::ahora(ejecutor_)) {
  info.version = proto::Version{0, 1, 0};
}

// Adds to the starting time the whole seconds elapsed on monotono(), which includes adelanto: with
// unix = 1000 and adelanto = 90 s right after creation it gives 1090. A clock set back before
// creation counts as zero, because a negative count would wrap once made unsigned.
std::uint64_t EntornoModelo::segundos_unix() {
  const auto pasado = std::chrono::duration_cast<std::chrono::seconds>(monotono() - creado_).count();
  return unix + static_cast<std::uint64_t>(pasado < 0 ? 0 : pasado);
}

std::shared_ptr<const merkle::Hojas> EntornoModelo::hojas_merkle() {
  // Built on first use and kept until aplicar_lote accepts something; a caller still holding the
  // earlier pointer keeps its leaves unchanged.
  if (!hojas_) hojas_ = std::make_shared<const merkle::Hojas>(merkle::Hojas::de(estado));
  return hojas_;
}

bool EntornoModelo::aplicar_lote(std::vector<proto::Firmado> lote, const Procedencia& de) {
  auto r = estado.aplicar_lote(std::move(lote), unix);
  for (const auto& rechazo : r.rechazadas) {
    proto::Evento e;
    e.tipo = proto::TipoEvento::DeclaracionRechazada;
    e.equipo.assign(de.equipo.begin(), de.equipo.end());
    e.firmante = rechazo.firmante;
    e.detalle = rechazo.motivo;
    e.declaracion = rechazo.tipo;
    anotar_evento(e);
  }
  // Rejections alone leave the cached leaves valid, so the batch is neither noted in lotes nor
  // forwarded.
  if (r.aceptadas.empty()) return false;
  hojas_.reset();
  lotes.push_back(de);
  if (propagar) {
    for (auto& [par, conexion] : conexiones_vivas()) {
      // Whoever brought the batch does not get it back.
      if (par == de.equipo) continue;
      proto::Mensaje m;
      m.mensaje.poner<proto::TipoMensaje::Lote>().declaraciones = r.aceptadas;
      conexion->enviar_mensaje(std::move(m));
    }
  }
  return true;
}

AjustesDeControl EntornoModelo::ajustes_de_control() {
  AjustesDeControl a;
  if (const auto& p = estado.politica()) {
    a.version_minima = p->ajustes.version_minima;
    a.excluir_viejas = p->ajustes.excluir_viejas;
    a.control = p->ajustes.control;
  }
  return a;
}

void EntornoModelo::anotar_evento(const proto::Evento& evento) {
  for (const auto& e : anotados)
    if (e == evento) return;
  anotados.push_back(evento);
}

proto::Firmado EntornoModelo::firmar(std::uint32_t tipo, proto::Bytes cuerpo) {
  return identidad::firmar_declaracion(tipo, std::move(cuerpo), semilla_);
}

bool EntornoModelo::guardar_info(const Id& par, const proto::Info& i) {
  const auto it = vistas.find(par);
  if (it == vistas.end()) return false;
  it->second = i;
  return true;
}

std::vector<std::pair<Id, Conexion>> EntornoModelo::conexiones_vivas() {
  std::vector<std::pair<Id, Conexion>> r;
  for (const auto& [par, c] : conexiones)
    if (c->viva()) r.emplace_back(par, c);
  return r;
}

bool EntornoModelo::enviar_por_enlace(const Id& par, proto::Mensaje mensaje) {
  if (enlace_lleno) return false;
  // Noted even without a live connection: true means it fitted in the queue, not that it was
  // delivered.
  por_enlace.emplace_back(par, mensaje);
  if (const auto it = conexiones.find(par); it != conexiones.end() && it->second->viva())
    it->second->enviar_mensaje(std::move(mensaje));
  return true;
}

namespace {

class ColaModelo final : public ColaDeConsultas {
 public:
  explicit ColaModelo(kit::Emisor<Consulta> e) : e_(std::move(e)) {}
  kit::Tarea<kit::Cancelable<bool>> encolar(Consulta consulta) override {
    auto r = co_await e_.enviar(std::move(consulta));
    co_return r;
  }

 private:
  kit::Emisor<Consulta> e_;
};

}  // namespace

std::unique_ptr<ColaDeConsultas> EntornoModelo::consultas_de(const Id& par) {
  const auto it = consultas.find(par);
  if (it == consultas.end()) return nullptr;
  return std::make_unique<ColaModelo>(it->second);
}

namespace {

// Como la tarea de un enlace: cada consulta se contesta con un eco por la conexión.
kit::Tarea<void> enlace_de_prueba(kit::Receptor<Consulta> consultas, Conexion conexion) {
  for (;;) {
    auto consulta = co_await consultas.recibir();
    if (consulta.cancelada() || !*consulta) co_return;
    // Queries are served one by one; the next stays queued until this echo ends.
    auto eco = co_await pedir(conexion, 0x5eed);
    (*consulta)->enviar(std::move(eco));
  }
}

}  // namespace

void EntornoModelo::conectar(const Id& par, Conexion conexion) {
  conexiones[par] = conexion;
  // A peer that connects again keeps its last Info, but its connection and query sender are
  // replaced, so later queries go to the new task.
  vistas.try_emplace(par);
  auto cola = kit::cola<Consulta>(4);
  consultas.insert_or_assign(par, std::move(cola.first));
  kit::lanzar(ejecutor_, enlace_de_prueba(std::move(cola.second), std::move(conexion)));
}

}  // namespace tavro::control
