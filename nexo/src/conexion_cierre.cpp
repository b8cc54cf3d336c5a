// El cierre de una conexión: por un fallo de ngtcp2, por la aplicación o por
// el endpoint, con el paquete de cierre que se repite mientras el otro insista
// y los tres PTO de espera antes de olvidarla.

#include <array>

#include "alertas_tls.hpp"
#include "conexion_interna.hpp"
#include "ngtcp2_ayudas.hpp"
#include "nucleo.hpp"

namespace nexo::detalle {

namespace {

// Ends a connection, whether the cause is an ngtcp2 error, the application or the endpoint. Errors
// are sorted in fallo: some finish the connection at once, a close from the peer leads to
// draining, and the rest reach cerrar_con, which sends a close packet and keeps it for repeats.
// Closing and draining then wait on the timer until terminar_con makes the state final.
MotivoCierre motivo_remoto(const ngtcp2_ccerr& e) {
  MotivoCierre m;
  m.tipo = e.type == NGTCP2_CCERR_TYPE_APPLICATION ? MotivoCierre::Tipo::aplicacion_remota
                                                   : MotivoCierre::Tipo::transporte_remoto;
  m.codigo = e.error_code;
  m.motivo.assign(reinterpret_cast<const char*>(e.reason), e.reasonlen);
  return m;
}

}  // namespace

void ConexionInterna::fallo(int codigo) {
  auto yo_mismo = shared_from_this();
  switch (codigo) {
    // The peer has already closed, so no close packet is built and only the timed wait remains.
    case NGTCP2_ERR_DRAINING: {
      motivo_ = motivo_remoto(*ngtcp2_conn_get_ccerr(conn_));
      estado_ = Estado::drenando;
      iniciar_cierre_temporizado();
      return;
    }
    case NGTCP2_ERR_IDLE_CLOSE:
      return terminar_con({MotivoCierre::Tipo::inactividad, 0, {}}, true);
    case NGTCP2_ERR_HANDSHAKE_TIMEOUT:
      return terminar_con({MotivoCierre::Tipo::handshake_agotado, 0, {}}, true);
    case NGTCP2_ERR_DROP_CONN:
      return terminar_con({MotivoCierre::Tipo::transporte_local, 0, "conexión descartada"}, true);
    case NGTCP2_ERR_CLOSING:
      return;
    default:
      break;
  }
  ngtcp2_ccerr e;
  ngtcp2_ccerr_default(&e);
  MotivoCierre m{MotivoCierre::Tipo::transporte_local, 0, {}};
  if (codigo == NGTCP2_ERR_CRYPTO) {
    const auto alerta = ngtcp2_conn_get_tls_alert(conn_);
    // The alert is folded into the QUIC crypto error range: alert 42 becomes code 0x100 + 42 =
    // 0x12a.
    ngtcp2_ccerr_set_tls_alert(&e, alerta, nullptr, 0);
    m.codigo = e.error_code;
    m.motivo = "fallo TLS: " + texto_alerta_tls(alerta);
    if (verificacion_.id_no_coincide()) error_handshake_ = tavro::Error::no_autorizado("el otro equipo no tiene la llave del id llamado");
  } else {
    ngtcp2_ccerr_set_liberr(&e, codigo, nullptr, 0);
    m.codigo = e.error_code;
    m.motivo = texto_error_ngtcp2(codigo);
  }
  cerrar_con(e, std::move(m));
}

void ConexionInterna::cerrar_con(const ngtcp2_ccerr& error, MotivoCierre motivo) {
  if (!abierta()) return;
  auto yo_mismo = shared_from_this();
  motivo_ = std::move(motivo);
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi{};
  std::array<std::uint8_t, CARGA_UDP_MAXIMA> bufer;
  const auto n = ngtcp2_conn_write_connection_close(conn_, &ps.path, &pi, bufer.data(), bufer.size(), &error, ahora_ns());
  // Without a packet there is nothing to send or repeat, so the timed wait is skipped.
  if (n <= 0) return terminar_con(*motivo_, true);
  paquete_cierre_.assign(bufer.data(), bufer.data() + n);
  enviar_paquete(ps.path, paquete_cierre_);
  estado_ = Estado::cerrando;
  iniciar_cierre_temporizado();
}

// The state must already be cerrando or drenando, because armar_reloj uses fin_cierre_ only in
// those two. With a PTO of 100 ms the wait lasts 300 ms.
void ConexionInterna::iniciar_cierre_temporizado() {
  // Tres PTO, como pide QUIC, para atender lo que aún llegue.
  fin_cierre_ = ahora_ns() + 3 * ngtcp2_conn_get_pto(conn_);
  escritor_.turno().vaciar();
  datagramas_.olvidar_salientes();
  despertar();
  armar_reloj();
}

void ConexionInterna::reenviar_cierre() {
  if (paquete_cierre_.empty()) return;
  // Solo al 1.º, 2.º, 4.º, 8.º… de los que llegan: si los dos lados cierran a
  // la vez, el cierre de cada uno provoca el del otro, y sin freno no pararían.
  ++llegados_cerrando_;
  // Clearing the lowest set bit leaves zero only for powers of two: 4 & 3 is 0 and sends, 6 & 5 is
  // 4 and stays quiet.
  if ((llegados_cerrando_ & (llegados_cerrando_ - 1)) != 0) return;
  auto n = nucleo_.lock();
  if (n) n->enviar(socket_, remoto_, paquete_cierre_);
}

void ConexionInterna::cerrar_aplicacion(std::uint64_t codigo, std::string_view motivo) {
  if (!abierta()) return;
  ngtcp2_ccerr e;
  // The error only borrows the reason bytes, which is enough because cerrar_con writes the packet
  // before returning.
  ngtcp2_ccerr_set_application_error(&e, codigo, reinterpret_cast<const std::uint8_t*>(motivo.data()), motivo.size());
  cerrar_con(e, {MotivoCierre::Tipo::aplicacion_local, codigo, std::string(motivo)});
}

void ConexionInterna::cerrar_por_endpoint() {
  auto yo_mismo = shared_from_this();
  if (abierta()) {
    ngtcp2_ccerr e;
    ngtcp2_ccerr_default(&e);
    cerrar_con(e, {MotivoCierre::Tipo::endpoint_cerrado, 0, {}});
  }
  // After a successful close packet the state is cerrando, and this ends it without the three PTO
  // wait.
  if (estado_ != Estado::cerrada) terminar_con({MotivoCierre::Tipo::endpoint_cerrado, 0, {}}, false);
}

void ConexionInterna::descartar() {
  // Ends without a close packet, so the peer is not told.
  if (abierta()) terminar_con({MotivoCierre::Tipo::transporte_local, 0, "descartada: demasiados handshakes en curso"}, true);
}

void ConexionInterna::terminar_con(MotivoCierre motivo, bool olvidar_ya) {
  auto yo_mismo = shared_from_this();
  // The first reason wins, so a later call cannot hide what started the close.
  if (!motivo_) motivo_ = std::move(motivo);
  estado_ = Estado::cerrada;
  reloj_.cancelar();
  // UINT64_MAX means no clock is armed, which armar_reloj relies on when comparing deadlines.
  reloj_vence_ = UINT64_MAX;
  escritor_.turno().vaciar();
  datagramas_.olvidar_salientes();
  despertar();
  if (olvidar_ya)
    if (auto n = nucleo_.lock()) n->olvidar(yo_mismo);
}

tavro::Error ConexionInterna::error_de_cierre() const {
  // The handshake error goes first because it keeps its no_autorizado kind, while motivo_ yields
  // only a text message.
  if (error_handshake_) return *error_handshake_;
  if (motivo_) return tavro::Error::mensaje("conexión cerrada: " + motivo_->texto());
  return tavro::Error::mensaje("conexión cerrada");
}

}  // namespace nexo::detalle
