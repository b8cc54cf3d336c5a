#pragma once
// El estado de un stream en una conexión: su mitad de envío y su mitad de
// recepción, y qué asas de la aplicación lo tienen todavía.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bufer_envio.hpp"
#include "bufer_recepcion.hpp"

namespace nexo::detalle {

struct EstadoStream {
  std::int64_t id = 0;
  bool local = false;
  bool bidi = false;
  // Envío: los datos se guardan hasta que el otro los confirma.
  BuferEnvio trozos;
  std::uint64_t escrito = 0;     // bytes entregados por la aplicación
  std::uint64_t enviado = 0;     // bytes pasados a ngtcp2
  std::uint64_t confirmado = 0;  // bytes confirmados por el otro
  bool fin_pedido = false;
  bool fin_enviado = false;
  bool fin_confirmado = false;
  bool envio_cerrado = false;    // reiniciado por nosotros o parado por el otro
  std::optional<std::uint64_t> parado;  // STOP_SENDING del otro
  bool asa_envio = false;
  bool escritor_activo = false;   // una escritura está pasando sus bytes poco a poco
  bool escritor_espera_hueco = false;  // y duerme hasta que el transporte tome más
  // Recepción.
  BuferRecepcion recibido;
  std::uint64_t sin_acreditar = 0;
  std::optional<std::size_t> limite;  // el lector de todo el stream presente
  bool lector_trozos = false;         // el lector por trozos presente
  bool lector_espera = false;         // y duerme hasta que llegue algo
  bool fin_recibido = false;
  std::optional<std::uint64_t> reiniciado;  // RESET_STREAM del otro
  bool recepcion_cerrada = false;  // dejamos de leer
  bool asa_recepcion = false;
  bool cerrado_en_ngtcp2 = false;

  std::uint64_t sin_enviar() const { return escrito - enviado; }
  bool tiene_pendiente() const {
    return !envio_cerrado && (enviado < escrito || (fin_pedido && !fin_enviado));
  }
};

}  // namespace nexo::detalle
