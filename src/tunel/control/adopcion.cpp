/*
 * Brings a newly adopted connection up to date in order: this node's Info, the last heartbeat if
 * there is one, events if the peer is the control node, and then a reconciliation, which takes
 * over the connection pointer.
 */
#include "tunel/control/adopcion.hpp"

#include "tunel/control/eventos_control.hpp"
#include "tunel/control/plano.hpp"
#include "tunel/control/reconciliar.hpp"

namespace tavro::control {

void al_adoptar(const Plano& plano, const Id& par, Conexion conexion) {
  auto& entorno = plano->entorno();
  proto::Mensaje info;
  info.mensaje.poner<proto::TipoMensaje::Info>(entorno.info_propia());
  conexion->enviar_mensaje(std::move(info));
  std::optional<proto::Firmado> latido;
  {
    // Copied under the lock and sent after its release.
    std::lock_guard cerrojo(plano->m_latido);
    latido = plano->latido.ultimo;
  }
  if (latido) {
    proto::Mensaje m;
    m.mensaje.poner<proto::TipoMensaje::Firmado>(std::move(*latido));
    conexion->enviar_mensaje(std::move(m));
  }
  if (plano->nodo_de_control() == par) enviar_eventos_por(*plano, *conexion);
  lanzar_reconciliacion(plano, par, std::move(conexion));
}

}  // namespace tavro::control
