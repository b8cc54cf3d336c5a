// La API pública de una conexión y sus streams.

#include <utility>

#include "conexion_interna.hpp"
#include "espera_cancelada.hpp"
#include "nexo/grupos.hpp"

namespace nexo {

using detalle::AsaConexion;
using detalle::ConexionInterna;
using detalle::EstadoStream;

namespace {

// Duerme hasta el próximo cambio de la conexión; cancelable sin perder nada.
// Quien la recibe cancelada deja de esperar y termina con `espera_cancelada()`.
kit::Tarea<kit::Cancelable<void>> esperar_en(kit::ListaEsperas& lista) {
  // The wait is registered in the list before suspending, and apunte stays in this frame for as
  // long as the wait lasts.
  kit::Espera espera(co_await asio::this_coro::executor);
  kit::Apunte apunte(lista, espera);
  co_return co_await espera.esperar();
}
// The notice does not say what changed, so callers check their condition again in a loop after
// each wake-up.
kit::Tarea<kit::Cancelable<void>> esperar_cambio(ConexionInterna& c) { return esperar_en(c.esperas()); }

tavro::Error sin_stream() { return tavro::Error::mensaje("el stream ya no existe"); }

// La escritura de un mensaje mientras pasa al stream a tramos. Si se abandona
// a medias (la tarea se cancela), lo que faltaba se copia entero de una vez:
// una escritura empezada entrega todos sus bytes, como si se hubiera copiado
// todo al principio.
class EscrituraEnCurso {
 public:
  // Must be created when no other writer is active, as escribir_todo() checks. It keeps a view of
  // the data, not a copy, and the destructor may still read it: the caller's buffer has to live
  // until the task is destroyed, even when cancelled.
  EscrituraEnCurso(ConexionInterna& c, std::int64_t id, std::span<const std::uint8_t> datos)
      : c_(c), id_(id), resto_(datos) {
    if (auto* s = c_.stream(id_)) s->escritor_activo = true;
  }
  ~EscrituraEnCurso() {
    // After a complete write resto_ is empty and nothing is done here. A destructor cannot return
    // an error, so the result is discarded.
    if (!resto_.empty()) (void)c_.escribir_en(id_, resto_);
    if (auto* s = c_.stream(id_)) {
      s->escritor_activo = false;
      s->escritor_espera_hueco = false;
    }
    c_.despertar();  // otra escritura del mismo stream puede estar esperando turno
  }
  // A copy would run the destructor twice and could deliver the remaining bytes twice.
  EscrituraEnCurso(const EscrituraEnCurso&) = delete;
  EscrituraEnCurso& operator=(const EscrituraEnCurso&) = delete;

  std::span<const std::uint8_t> resto() const { return resto_; }
  void avanzar(std::size_t n) { resto_ = resto_.subspan(n); }

 private:
  ConexionInterna& c_;
  std::int64_t id_;
  std::span<const std::uint8_t> resto_;
};

}  // namespace

// Only the four kinds that carry a code show it. A remote application closing with code 7 and
// motive fin reads: el otro la cerró con el código 7 «fin»; with an empty motive the quotes are
// left out.
std::string MotivoCierre::texto() const {
  // Con append y no con +: GCC 12 avisa en falso (-Wrestrict) con -O3.
  const auto con_motivo = [this](std::string s) {
    s.append(" ").append(std::to_string(codigo));
    if (!motivo.empty()) s.append(" «").append(motivo).append("»");
    return s;
  };
  switch (tipo) {
    case Tipo::aplicacion_local: return con_motivo("cerrada aquí con el código");
    case Tipo::aplicacion_remota: return con_motivo("el otro la cerró con el código");
    case Tipo::transporte_local: return con_motivo("error de transporte");
    case Tipo::transporte_remoto: return con_motivo("el otro transporte la cerró con el código");
    case Tipo::inactividad: return "tiempo de inactividad agotado";
    case Tipo::handshake_agotado: return "el handshake no terminó a tiempo";
    case Tipo::endpoint_cerrado: return "endpoint cerrado";
  }
  return "cerrada";
}

std::string Camino::texto() const {
  const auto ip = remoto.address();
  std::string s = relay ? "relay " : "";
  // An IPv6 address has colons of its own; the brackets separate it from the port.
  if (ip.is_v6()) s.append("[").append(ip.to_string()).append("]");
  else s.append(ip.to_string());
  return s.append(":").append(std::to_string(remoto.port()));
}

// Solo el que no cabe: otra entrada inválida (o un datagrama que el otro no
// admite) no se arregla troceando.
bool es_datagrama_grande(const tavro::Error& error) { return error.tiene_categoria(tavro::Categoria::demasiado_grande); }

// --- Conexión ----------------------------------------------------------------

kit::Tarea<tavro::Hecho> Conexion::handshake() {
  // The local copy keeps the connection alive while the task is suspended, even if the Conexion
  // object goes away meanwhile. The other waiting methods do the same.
  auto asa = asa_;
  auto& c = *asa->conexion;
  while (c.estado() == ConexionInterna::Estado::handshake)
    if (!co_await esperar_cambio(c)) co_return detalle::espera_cancelada();
  if (c.estado() == ConexionInterna::Estado::lista) co_return tavro::Hecho{};
  // The specific handshake error takes precedence; without one, the closing motive is used if
  // there is any.
  if (auto e = c.error_handshake()) co_return *e;
  co_return tavro::Error::mensaje("el handshake falló: " + (c.motivo() ? c.motivo()->texto() : std::string("cerrada")));
}

// While the remote id is not known this gives a default IdEquipo, not an error.
IdEquipo Conexion::id_remoto() const { return asa_->conexion->id_remoto().value_or(IdEquipo{}); }
std::string Conexion::alpn() const { return asa_->conexion->alpn(); }
std::optional<std::uint16_t> Conexion::grupo() const { return asa_->conexion->grupo(); }
std::optional<Camino> Conexion::camino() const { return asa_->conexion->camino(); }
std::uint64_t Conexion::cambios_de_camino() const { return asa_->conexion->cambios_de_camino(); }

// vistos is the counter the caller last saw. With vistos at 2 and the counter already at 3 it
// returns at once, so a change between two calls is not lost; several changes together give just
// the current path. An empty optional means the connection closed.
kit::Tarea<kit::Cancelable<std::optional<Camino>>> Conexion::cambio_de_camino(std::uint64_t vistos) {
  auto asa = asa_;
  auto& c = *asa->conexion;
  while (c.abierta() && c.cambios_de_camino() <= vistos)
    if (!co_await esperar_cambio(c)) co_return kit::cancelada;
  if (!c.abierta()) co_return std::optional<Camino>{};
  co_return c.camino();
}
std::optional<std::size_t> Conexion::datagrama_max() const { return asa_->conexion->datagrama_max(); }
Estadisticas Conexion::estadisticas() const { return asa_->conexion->estadisticas(); }
bool Conexion::saliente() const { return asa_->conexion->cliente(); }

namespace {
kit::Tarea<tavro::Resultado<std::int64_t>> abrir(std::shared_ptr<AsaConexion> asa, bool bidi) {
  auto& c = *asa->conexion;
  for (;;) {
    // Three outcomes: an error ends the attempt, a value is the id of the new stream, and an empty
    // optional means waiting and trying again.
    auto r = c.intentar_abrir(bidi);
    if (!r) co_return std::move(r).error();
    if (*r) co_return **r;
    if (!co_await esperar_cambio(c)) co_return detalle::espera_cancelada();  // el otro aún no deja abrir más
  }
}

kit::Tarea<tavro::Resultado<std::int64_t>> aceptar(std::shared_ptr<AsaConexion> asa, bool bidi) {
  auto& c = *asa->conexion;
  for (;;) {
    // Asked before looking at the closing, so streams that had already arrived are still handed
    // over after the connection closes.
    if (auto id = c.tomar_entrante(bidi)) co_return *id;
    if (!c.abierta()) co_return c.error_de_cierre();
    if (!co_await esperar_cambio(c)) co_return detalle::espera_cancelada();
  }
}
}  // namespace

kit::Tarea<tavro::Resultado<StreamBidi>> Conexion::abrir_bidi() {
  auto asa = asa_;
  TAVRO_CO_PROBAR(auto id, co_await abrir(asa, true));
  // Both halves share the id and the connection, but each one releases only its own direction when
  // destroyed.
  co_return StreamBidi{StreamEnvio(asa, id), StreamRecepcion(asa, id)};
}

kit::Tarea<tavro::Resultado<StreamEnvio>> Conexion::abrir_uni() {
  auto asa = asa_;
  TAVRO_CO_PROBAR(auto id, co_await abrir(asa, false));
  co_return StreamEnvio(asa, id);
}

kit::Tarea<tavro::Resultado<StreamBidi>> Conexion::aceptar_bidi() {
  auto asa = asa_;
  TAVRO_CO_PROBAR(auto id, co_await aceptar(asa, true));
  co_return StreamBidi{StreamEnvio(asa, id), StreamRecepcion(asa, id)};
}

kit::Tarea<tavro::Resultado<StreamRecepcion>> Conexion::aceptar_uni() {
  auto asa = asa_;
  TAVRO_CO_PROBAR(auto id, co_await aceptar(asa, false));
  co_return StreamRecepcion(asa, id);
}

tavro::Hecho Conexion::enviar_datagrama(std::span<const std::uint8_t> datos) {
  return asa_->conexion->enviar_datagrama(datos);
}

tavro::Hecho Conexion::enviar_datagrama(std::vector<std::uint8_t>&& datos) {
  return asa_->conexion->enviar_datagrama(std::move(datos));
}

kit::Tarea<tavro::Resultado<std::vector<std::uint8_t>>> Conexion::recibir_datagrama() {
  auto asa = asa_;
  auto& c = *asa->conexion;
  for (;;) {
    // As with incoming streams, what is already queued is delivered before the closing is
    // reported.
    if (auto d = c.tomar_datagrama()) co_return std::move(*d);
    if (!c.abierta()) co_return c.error_de_cierre();
    // Datagrams have their own list, so other changes need not wake this reader. The loop notices
    // the closing only when this same list is notified.
    if (!co_await esperar_en(c.esperas_datagramas())) co_return detalle::espera_cancelada();
  }
}

void Conexion::cerrar(std::uint64_t codigo, std::string_view motivo) { asa_->conexion->cerrar_aplicacion(codigo, motivo); }

std::optional<MotivoCierre> Conexion::motivo_cierre() const {
  if (asa_->conexion->abierta()) return std::nullopt;
  return asa_->conexion->motivo();
}

kit::Tarea<kit::Cancelable<MotivoCierre>> Conexion::cerrada() {
  auto asa = asa_;
  auto& c = *asa->conexion;
  while (c.abierta())
    if (!co_await esperar_cambio(c)) co_return kit::cancelada;
  // Without a recorded motive it returns a default MotivoCierre, so the caller gets a value
  // whenever the wait was not cancelled.
  co_return c.motivo().value_or(MotivoCierre{});
}

// --- Streams -----------------------------------------------------------------

StreamEnvio::StreamEnvio(std::shared_ptr<AsaConexion> asa, std::int64_t id) : asa_(std::move(asa)), id_(id) {}
// Moving empties o.asa_, and that is how the destructor of the moved object knows it has nothing
// to release.
StreamEnvio::StreamEnvio(StreamEnvio&& o) noexcept : asa_(std::move(o.asa_)), id_(o.id_) {}
StreamEnvio& StreamEnvio::operator=(StreamEnvio&& o) noexcept {
  // Without this check, assigning an object to itself would release its own stream. Otherwise the
  // half held until now is released before taking the other.
  if (this != &o) {
    if (asa_) asa_->conexion->soltar_envio(id_);
    asa_ = std::move(o.asa_);
    id_ = o.id_;
  }
  return *this;
}
StreamEnvio::~StreamEnvio() {
  if (asa_) asa_->conexion->soltar_envio(id_);
}

kit::Tarea<tavro::Hecho> StreamEnvio::escribir_todo(std::span<const std::uint8_t> datos) {
  auto asa = asa_;
  auto& c = *asa->conexion;
  // Una escritura a la vez por stream: dos a tramos mezclarían sus bytes.
  for (;;) {
    // The pointer is looked up again in each round because the stream may disappear during a
    // suspension. id_ is read from the object, so the StreamEnvio must outlive the task.
    EstadoStream* s = c.stream(id_);
    if (!s) co_return sin_stream();
    // Nothing suspends between finding the turn free and the constructor below that marks it as
    // taken; a wait in between would let two writers in.
    if (!s->escritor_activo) break;
    if (!co_await esperar_cambio(c)) co_return detalle::espera_cancelada();
  }
  {
    // El mensaje se copia a tramos según el transporte lo va tomando: un
    // mensaje grande no se duplica entero en memoria.
    EscrituraEnCurso escritura(c, id_, datos);
    for (;;) {
      // It returns how many bytes were accepted, which may be fewer than offered. If 60 of 100 go
      // in, 40 remain for the next round, and if the task is cancelled while waiting, the
      // destructor delivers those 40. An error also leaves through that destructor.
      TAVRO_CO_PROBAR(const auto n, c.escribir_parte(id_, escritura.resto()));
      escritura.avanzar(n);
      if (escritura.resto().empty()) break;
      // Tells the connection that this writer is waiting for room; it is set again before each
      // wait and cleared by the destructor.
      c.stream(id_)->escritor_espera_hueco = true;
      if (!co_await esperar_cambio(c)) co_return detalle::espera_cancelada();
    }
  }
  // Se espera a que el transporte lo haya tomado todo: así el control de flujo
  // del otro frena al que escribe.
  for (;;) {
    EstadoStream* s = c.stream(id_);
    if (!s) co_return sin_stream();
    // Checked before the counters, so a stop by the other side is reported even if everything had
    // already been sent.
    if (s->parado) co_return tavro::Error::mensaje("el otro paró el stream (código " + std::to_string(*s->parado) + ")");
    if (s->envio_cerrado) co_return tavro::Error::mensaje("el stream se reinició");
    // Both counters belong to the stream, not to this call. The turn was released on leaving the
    // block above, so bytes added by another writer can lengthen this wait.
    if (s->enviado >= s->escrito) co_return tavro::Hecho{};
    if (!c.abierta()) co_return c.error_de_cierre();
    if (!co_await esperar_cambio(c)) co_return detalle::espera_cancelada();
  }
}

tavro::Hecho StreamEnvio::terminar() { return asa_->conexion->terminar(id_); }

// An empty optional means there is nothing more to confirm, and a value is the code with which the
// other side stopped the stream. A stream that no longer exists also gives the empty answer.
kit::Tarea<tavro::Resultado<std::optional<std::uint64_t>>> StreamEnvio::esperar_confirmacion() {
  auto asa = asa_;
  auto& c = *asa->conexion;
  for (;;) {
    EstadoStream* s = c.stream(id_);
    if (!s) co_return std::optional<std::uint64_t>{};
    if (s->parado) co_return std::optional<std::uint64_t>{*s->parado};
    // Two ways to finish well: the end was confirmed, or ngtcp2 closed the stream after the end
    // had been sent. It goes before the envio_cerrado check so that a finished stream is not
    // reported as reset.
    if (s->fin_confirmado || (s->cerrado_en_ngtcp2 && s->fin_enviado)) co_return std::optional<std::uint64_t>{};
    if (s->envio_cerrado) co_return tavro::Error::mensaje("el stream se reinició");
    if (!c.abierta()) co_return c.error_de_cierre();
    if (!co_await esperar_cambio(c)) co_return detalle::espera_cancelada();
  }
}

void StreamEnvio::reiniciar(std::uint64_t codigo) { asa_->conexion->reiniciar(id_, codigo); }

StreamRecepcion::StreamRecepcion(std::shared_ptr<AsaConexion> asa, std::int64_t id) : asa_(std::move(asa)), id_(id) {}
StreamRecepcion::StreamRecepcion(StreamRecepcion&& o) noexcept : asa_(std::move(o.asa_)), id_(o.id_) {}
StreamRecepcion& StreamRecepcion::operator=(StreamRecepcion&& o) noexcept {
  if (this != &o) {
    if (asa_) asa_->conexion->soltar_recepcion(id_);
    asa_ = std::move(o.asa_);
    id_ = o.id_;
  }
  return *this;
}
StreamRecepcion::~StreamRecepcion() {
  if (asa_) asa_->conexion->soltar_recepcion(id_);
}

kit::Tarea<tavro::Resultado<std::vector<std::uint8_t>>> StreamRecepcion::leer_hasta_el_final(std::size_t limite) {
  auto asa = asa_;
  auto& c = *asa->conexion;
  if (EstadoStream* s = c.stream(id_)) {
    // The limit is stored in the stream before granting credit, so that acreditar() can take it
    // into account.
    s->limite = limite;
    c.acreditar(*s);
  }
  for (;;) {
    EstadoStream* s = c.stream(id_);
    if (!s) co_return sin_stream();
    if (s->recepcion_cerrada) co_return tavro::Error::mensaje("el stream ya no se lee");
    // Exactly limite bytes are accepted: with 1000, byte 1001 stops the stream. It is checked
    // before the end, so a message that arrived whole but is too long is rejected as well.
    if (s->recibido.size() > limite) {
      c.parar(id_, 0);
      co_return tavro::Error::mensaje("el stream supera el límite de " + std::to_string(limite) + " bytes",
                                      tavro::Categoria::datos_invalidos);
    }
    if (s->reiniciado) co_return tavro::Error::mensaje("el otro reinició el stream (código " + std::to_string(*s->reiniciado) + ")");
    // Checked before the closing, so a message that arrived complete is delivered even if the
    // connection has closed since.
    if (s->fin_recibido) {
      auto datos = c.tomar_recibido(*s);
      s->limite.reset();
      // The data has been handed over, so any later read gets an error and not an empty message.
      s->recepcion_cerrada = true;
      co_return datos;
    }
    if (!c.abierta()) co_return c.error_de_cierre();
    if (!co_await esperar_cambio(c)) co_return detalle::espera_cancelada();
  }
}

kit::Tarea<tavro::Resultado<std::optional<std::size_t>>> StreamRecepcion::leer(std::span<std::uint8_t> destino) {
  using Leido = std::optional<std::size_t>;
  // Sin sitio no hay nada que esperar: se esperaría para siempre.
  if (destino.empty()) co_return tavro::Error::mensaje("no hay dónde leer", tavro::Categoria::entrada_invalida);
  auto asa = asa_;
  auto& c = *asa->conexion;
  for (;;) {
    EstadoStream* s = c.stream(id_);
    if (!s) co_return sin_stream();
    if (s->recepcion_cerrada) co_return tavro::Error::mensaje("el stream ya no se lee");
    // A reset goes ahead of the stored data: bytes not yet read are no longer delivered.
    if (s->reiniciado) co_return tavro::Error::mensaje("el otro reinició el stream (código " + std::to_string(*s->reiniciado) + ")");
    s->lector_trozos = true;
    // El crédito vuelve al otro según se lee: lo guardado sin leer no pasa
    // de la ventana.
    if (!s->recibido.empty()) co_return Leido(c.sacar_recibido(*s, destino));
    // The end is given only once the stored bytes have run out. An empty Leido marks it a single
    // time; after that recepcion_cerrada turns further reads into errors.
    if (s->fin_recibido && s->recibido.empty()) {
      s->recepcion_cerrada = true;
      co_return Leido{};
    }
    if (!c.abierta()) co_return c.error_de_cierre();
    // Set just before suspending, so the connection knows there is a reader waiting for data.
    s->lector_espera = true;
    if (!co_await esperar_cambio(c)) co_return detalle::espera_cancelada();
  }
}

void StreamRecepcion::parar(std::uint64_t codigo) { asa_->conexion->parar(id_, codigo); }

}  // namespace nexo
