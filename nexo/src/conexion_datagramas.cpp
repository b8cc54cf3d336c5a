// Los datagramas de una conexión desde la API: cuánto cabe y la cola de salida.

#include <algorithm>
#include <string>

#include "conexion_interna.hpp"

namespace nexo::detalle {

std::optional<std::size_t> ConexionInterna::datagrama_max() const {
  if (estado_ != Estado::lista) return std::nullopt;
  const auto* p = ngtcp2_conn_get_remote_transport_params(conn_);
  if (!p || p->max_datagram_frame_size == 0) return std::nullopt;
  // Cabecera corta (1 + CID + número de paquete de hasta 4), etiqueta AEAD de 16
  // y el marco DATAGRAM con su largo (1 + 2).
  const std::size_t carga = ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_);
  const std::size_t gasto = 1 + NGTCP2_MAX_CIDLEN + 4 + 16 + 3;
  const std::size_t por_camino = carga > gasto ? carga - gasto : 0;
  const std::size_t por_otro = p->max_datagram_frame_size > 3 ? static_cast<std::size_t>(p->max_datagram_frame_size) - 3 : 0;
  return std::min(por_camino, por_otro);
}

tavro::Hecho ConexionInterna::admite_datagrama(std::size_t tam) const {
  if (estado_ != Estado::lista) return error_de_cierre();
  const auto max = datagrama_max();
  if (!max) return tavro::Error::mensaje("el otro equipo no admite datagramas");
  if (tam > *max)
    return tavro::Error::mensaje("datagrama demasiado grande (" + std::to_string(tam) + " > " +
                                     std::to_string(*max) + " bytes)",
                                 tavro::Categoria::demasiado_grande);
  return {};
}

tavro::Hecho ConexionInterna::enviar_datagrama(std::span<const std::uint8_t> datos) {
  TAVRO_COMPROBAR(admite_datagrama(datos.size()));
  datagramas_.encolar(std::vector<std::uint8_t>(datos.begin(), datos.end()));
  programar_escritura();
  return {};
}

tavro::Hecho ConexionInterna::enviar_datagrama(std::vector<std::uint8_t>&& datos) {
  TAVRO_COMPROBAR(admite_datagrama(datos.size()));
  datagramas_.encolar(std::move(datos));
  programar_escritura();
  return {};
}

}  // namespace nexo::detalle
