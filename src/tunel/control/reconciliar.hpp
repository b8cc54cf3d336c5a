#pragma once
// La reconciliación: trae de un par conectado todo lo que él tiene y este
// equipo no. Recorre el árbol merkle del par a lo ancho, bajando solo donde
// los hashes difieren, junta los ids que faltan de las hojas distintas, los
// pide de 256 en 256 y los aplica en un solo lote. Solo trae: el par sabe de
// lo que tiene este equipo cuando reconcilia él o por los envíos.

#include <cstddef>
#include <memory>
#include <vector>

#include "merkle/hojas.hpp"
#include "tunel/control/conexion.hpp"

namespace tavro::control {

class PlanoControl;

inline constexpr std::size_t MAX_NODOS_PEDIDOS = 4194304;
inline constexpr std::size_t MAX_FALTAN = 2097152;

// Lo que trajo un recorrido y lo que costó.
struct Recorrido {
  std::vector<proto::Firmado> traidas;
  std::size_t faltaban = 0;    // ids que el par tiene y este equipo no
  std::size_t peticiones = 0;  // idas y vueltas (ramas y declaraciones)
  std::size_t prefijos = 0;    // nodos pedidos
};

// Recorre el árbol del par contra las hojas propias y trae lo que falta, sin aplicarlo.
kit::Tarea<Resultado<Recorrido>> recorrer(Conexion par, std::shared_ptr<const merkle::Hojas> propias,
                                          kit::Duracion plazo = PLAZO_RESPUESTA);

// La tarea entera: recorre, aplica con la procedencia de reconciliación y
// anota el resultado o el fallo. Dos con el mismo par pueden ir a la vez.
kit::Tarea<void> reconciliar(std::shared_ptr<PlanoControl> plano, Id par, Conexion conexion);

// La lanza suelta y vuelve enseguida.
void lanzar_reconciliacion(const std::shared_ptr<PlanoControl>& plano, const Id& par, Conexion conexion);

}  // namespace tavro::control
