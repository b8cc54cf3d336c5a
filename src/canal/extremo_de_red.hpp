#pragma once
// El extremo de la tubería de paquetes que tiene el proceso de red, con sus
// dos tareas: la lectora deja cada paquete del monitor en una cola, la
// escritora junta en lotes los de la otra cola y los escribe. Los registros y
// los lotes son los de canal/paquetes.hpp en los dos sistemas.
//
// Quién hace las llamadas al sistema depende del motor. En Linux las hacen
// dos hilos propios del extremo (uno lee, otro escribe), al lado del hilo del
// runtime, que se queda para el transporte: el runtime solo pasa paquetes
// entre sus colas y los anillos de esos hilos. En Windows las hace el
// runtime, con la tubería registrada en él.

#include <memory>

#include "kit/asio.hpp"
#include "kit/cola.hpp"
#include "proto/cable.hpp"
#include "tavro/resultado.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro::canal {

class ExtremoDeRed {
 public:
  virtual ~ExtremoDeRed() = default;
  // Pasa a `cola` cada paquete que llega, de su largo exacto, esperando
  // hueco. Termina en silencio con el final o un error de la tubería, o
  // cuando nadie recibe ya; entonces la cola se cierra.
  virtual kit::Tarea<void> leer_paquetes(kit::Emisor<proto::Bytes> cola) = 0;
  // Escribe los paquetes de `cola`, juntando en cada escritura los que ya
  // esperan. Termina en silencio con un error de escritura, con un paquete
  // de más de 65535 bytes (sin escribir el lote que tenía) o cuando se fue el
  // último emisor (tras escribir lo que tenía); entonces la cola se cierra.
  virtual kit::Tarea<void> escribir_lotes(kit::Receptor<proto::Bytes> cola) = 0;
};

// Se queda con el handle heredado. Si no es una tubería lo cierra y falla
// con "no es una tubería"; si no se puede preparar, con el error del sistema.
Resultado<std::shared_ptr<ExtremoDeRed>> extremo_de_red(const kit::Ejecutor& ejecutor, windows::Handle handle);

}  // namespace tavro::canal
