#pragma once
// El escritor de paquetes de una conexión: pide a ngtcp2 los paquetes que
// tocan (primero los datagramas en cola, después los streams por turno, y si
// no, lo que el propio transporte necesite: confirmaciones, retransmisiones,
// sondeos) y los junta en lotes GSO hacia el núcleo.

#include <ngtcp2/ngtcp2.h>

#include <array>
#include <cstdint>
#include <span>

#include "limites.hpp"
#include "lote_gso.hpp"
#include "turno_streams.hpp"

namespace nexo::detalle {

class ConexionInterna;
struct EstadoStream;

// Cada vuelta escribe como mucho esto y cede el hilo: así se leen las
// confirmaciones que llegan entre medias y una conexión no acapara el bucle.
inline constexpr int MAX_PAQUETES_POR_VUELTA = 64;
// Trozos de un stream que se ofrecen a ngtcp2 para llenar un paquete.
inline constexpr std::size_t MAX_TROZOS_POR_PAQUETE = 16;

class EscritorPaquetes {
 public:
  enum class Fin : std::uint8_t {
    nada_mas,   // ngtcp2 no tiene más que enviar ahora
    otra_vuelta,  // queda más: la conexión programa otra vuelta
    bloqueado,  // el socket está lleno: se sigue cuando admita más
    fallo,      // ngtcp2 falló: `error` dice cómo
  };
  struct Vuelta {
    Fin fin = Fin::nada_mas;
    int error = 0;
  };

  TurnoStreams& turno() { return turno_; }
  Vuelta escribir(ConexionInterna& c, std::uint64_t ts);

 private:
  // Una llamada a ngtcp2; devuelve lo que devolvió ngtcp2, salvo
  // NGTCP2_ERR_WRITE_MORE y los casos ya resueltos, que piden seguir (`seguir`).
  ngtcp2_ssize escribir_datagrama(ConexionInterna& c, std::uint64_t ts, bool& seguir);
  ngtcp2_ssize escribir_stream(ConexionInterna& c, std::uint64_t ts, bool& seguir);
  bool vaciar(ConexionInterna& c);

  TurnoStreams turno_;
  LoteGso lote_;
  ngtcp2_path_storage camino_{};
  ngtcp2_pkt_info info_{};
};

}  // namespace nexo::detalle
