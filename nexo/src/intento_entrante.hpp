#pragma once
// Un intento de conexión entrante: desde su primer Initial hasta que el
// handshake termina, se rechaza o se descarta.

#include <ngtcp2/ngtcp2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nexo/socket.hpp"

namespace nexo::detalle {

class ConexionInterna;

struct IntentoEntrante {
  std::string dcid;
  std::size_t socket = 0;
  Direccion remoto;
  std::vector<std::vector<std::uint8_t>> paquetes;  // hasta que se acepta
  bool resuelto = false;                            // aceptado, rechazado o descartado
  // Su dirección la validó un token de Retry; `dcid_original` es el id con que
  // el cliente llamó antes del Retry.
  bool validado = false;
  ngtcp2_cid dcid_original{};
  // Ya aceptado: su conexión, que cuenta mientras siga en el handshake.
  std::weak_ptr<ConexionInterna> conexion;
};

}  // namespace nexo::detalle
