// La migración de una conexión saliente tras un cambio de la red.
//
// Los sockets están asociados a la dirección sin especificar, así que el
// camino local que ve ngtcp2 es solo una etiqueta (el envío va siempre por el
// socket de la conexión): al migrar, la etiqueta pasa a ser la dirección
// local nueva con el mismo puerto, ngtcp2 valida el camino con un id de
// conexión nuevo y el otro extremo sigue a la conexión sin otro handshake.
// Si la validación falla, ngtcp2 vuelve al camino de antes y la etiqueta con él.

#include <cstring>

#include "conexion_interna.hpp"
#include "ngtcp2_ayudas.hpp"
#include "nucleo.hpp"

namespace nexo::detalle {

namespace {
std::optional<asio::ip::address> direccion_nueva(const lindero::interfaces::State& s, bool ipv6) {
  for (const auto& a : s.local_addresses.regular)
    if (a.is_v6() == ipv6) return a;
  return std::nullopt;
}
}  // namespace

void ConexionInterna::tras_cambio_de_red(const lindero::interfaces::State& nuevo) {
  if (!abierta() || !conn_) return;
  auto n = nucleo_.lock();
  if (!n) return;
  if (cliente_ && estado_ == Estado::lista) {
    if (const auto ip = direccion_nueva(nuevo, remoto_.address().is_v6())) {
      const Direccion etiqueta(*ip, n->local(socket_).port());
      ngtcp2_sockaddr_union sa;
      a_sockaddr(etiqueta, sa);
      const auto largo = static_cast<ngtcp2_socklen>(etiqueta.size());
      const bool misma = largo == largo_local_ && std::memcmp(&sa, &local_sa_, largo) == 0;
      ngtcp2_path camino{{&sa.sa, largo}, {&remoto_sa_.sa, static_cast<ngtcp2_socklen>(remoto_.size())}, nullptr};
      // Sin id de conexión libre, o si el otro no admite migrar, se sigue
      // por el camino de siempre: el otro extremo ve la dirección nueva y lo
      // valida él.
      if (!misma && ngtcp2_conn_initiate_migration(conn_, &camino, ahora_ns()) == 0) {
        local_sa_ = sa;
        largo_local_ = largo;
        n->contar_migracion();
      }
    }
  }
  // Algo sale ya por el socket renovado: el otro ve el camino nuevo enseguida.
  programar_escritura();
}

int ConexionInterna::al_validar_camino(ngtcp2_path_validation_result resultado) {
  if (resultado == NGTCP2_PATH_VALIDATION_RESULT_SUCCESS) {
    if (cliente_)
      if (auto n = nucleo_.lock()) n->contar_migracion_validada();
  } else {
    // ngtcp2 se queda en el camino de antes: la etiqueta local vuelve con él,
    // o los paquetes que lleguen no casarían con ningún camino. Un paso desde
    // el relay que no se validó se puede volver a intentar.
    migrando_ = false;
    if (const ngtcp2_path* actual = ngtcp2_conn_get_path(conn_);
        actual && static_cast<std::size_t>(actual->local.addrlen) <= sizeof local_sa_) {
      std::memcpy(&local_sa_, actual->local.addr, actual->local.addrlen);
      largo_local_ = actual->local.addrlen;
    }
  }
  // El camino en uso pudo cambiar (el otro extremo ya va por el directo).
  revisar_camino();
  return 0;
}

}  // namespace nexo::detalle
