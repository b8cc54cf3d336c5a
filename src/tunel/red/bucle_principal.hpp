#pragma once
// El bucle principal del proceso de red: lleva los paquetes de la interfaz
// al enlace del miembro dueño del destino, contesta los nombres locales,
// atiende las órdenes del monitor y le manda cada aviso del proceso.

#include <optional>

#include "kit/asio.hpp"
#include "kit/cola.hpp"
#include "kit/difusion.hpp"
#include "proto/interno.hpp"
#include "tunel/red/conducto.hpp"
#include "tunel/red/contexto.hpp"

namespace tavro::red {

// Por qué terminó el bucle: la primera rama que acaba lo acaba.
struct FinBucle {
  enum class Rama : std::uint8_t { paquetes, ordenes, avisos, parada };
  Rama rama = Rama::parada;
  std::optional<Error> error;  // solo en `paquetes`
};

// Lo que el bucle usa y nadie más: las colas de las que lee.
struct EntradasBucle {
  kit::Receptor<Paquete> paquetes;            // la cola del lector de la tubería
  kit::Suscriptor<Novedad> novedades;         // suscrito antes de arrancar ninguna tarea
  kit::Receptor<proto::Evento> eventos;       // los del almacén
  kit::Receptor<proto::Aviso> avisos;         // los de las demás tareas
};

kit::Tarea<FinBucle> bucle_principal(Contexto ctx, EntradasBucle entradas, ViaMonitor& monitor,
                                     SenalesDeParada* senales);

// La `Situacion` que contesta a una `PideSituacion`.
proto::Situacion construir_situacion(ContextoRed& ctx, std::uint64_t id);

}  // namespace tavro::red
