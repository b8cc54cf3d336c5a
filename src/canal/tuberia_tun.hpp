#pragma once
// La tubería de paquetes vista desde el proceso de red, que hace las veces de
// interfaz: una tarea lectora deja cada paquete que llega del monitor en una
// cola para el bucle principal, y una tarea escritora junta en lotes lo que
// le dan `EscritorTun::escribir` los que entregan paquetes. Las dos colas son
// de 256 paquetes: un productor rápido espera en vez de hacer crecer la memoria.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "canal/tuberia_asincrona.hpp"
#include "kit/cola.hpp"
#include "proto/cable.hpp"
#include "tavro/resultado.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro::canal {

inline constexpr std::size_t PAQUETES_EN_COLA = 256;

// El lado que entrega paquetes a la tubería; se copia para cada tarea que los da.
class EscritorTun {
 public:
  explicit EscritorTun(kit::Emisor<proto::Bytes> cola) : cola_(std::move(cola)) {}

  // Copia el paquete (a lo sumo 65535 bytes) y lo pone en la cola de la
  // tarea escritora, esperando mientras está llena. Da su largo; si la tarea
  // ya terminó, el error de tubería rota sin esperar.
  kit::Tarea<Resultado<std::size_t>> escribir(std::span<const std::uint8_t> paquete);

 private:
  kit::Emisor<proto::Bytes> cola_;
};

class TuberiaTun {
 public:
  // Se queda con la entrada estándar heredada (la tubería de paquetes) y
  // arranca las dos tareas de su extremo (canal/extremo_de_red.hpp). "no es
  // una tubería" o el error del sistema.
  static Resultado<TuberiaTun> desde_handle(const kit::Ejecutor& ejecutor, windows::Handle handle);

  // Los paquetes que llegan del monitor, cada uno de su largo exacto; la cola
  // termina cuando el monitor cierra su extremo.
  kit::Receptor<proto::Bytes>& paquetes() { return paquetes_; }
  EscritorTun escritor() const { return EscritorTun(escritor_); }

 private:
  TuberiaTun(kit::Receptor<proto::Bytes> paquetes, kit::Emisor<proto::Bytes> escritor)
      : paquetes_(std::move(paquetes)), escritor_(std::move(escritor)) {}
  kit::Receptor<proto::Bytes> paquetes_;
  kit::Emisor<proto::Bytes> escritor_;
};

// Las dos tareas sobre una tubería registrada en el runtime (el motor de
// Windows). Terminan sin registrar nada: la lectora con el final o un
// error de la tubería, o cuando nadie recibe ya; la escritora con un error de
// escritura, con un paquete de más de 65535 bytes (sin escribir el lote que
// tenía) o cuando se fue el último emisor (tras escribir el lote que tenía).
kit::Tarea<void> leer_paquetes(std::shared_ptr<TuberiaAsincrona> tuberia, kit::Emisor<proto::Bytes> cola);
kit::Tarea<void> escribir_lotes(std::shared_ptr<TuberiaAsincrona> tuberia, kit::Receptor<proto::Bytes> cola);

}  // namespace tavro::canal
