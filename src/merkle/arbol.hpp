#pragma once
// El árbol merkle de 16 hijos con que dos miembros comparan sus conjuntos de
// declaraciones sin mandarlas: las hojas son los ids de las declaraciones
// vivas, ordenados, y cada nivel parte por la siguiente cifra hexadecimal del
// id. Funciones puras sobre la lista ordenada que se les da; no guardan nada.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "identidad/bytes.hpp"

namespace tavro::merkle {

using Id = identidad::Bytes32;
using Hijos = std::array<Id, 16>;

// Un nodo con hasta 32 ids es una hoja; con más, un nodo interno.
inline constexpr std::size_t MAX_IDS_HOJA = 32;
// Un id tiene 64 cifras: a esa profundidad todo nodo es una hoja.
inline constexpr std::size_t PROFUNDIDAD_MAXIMA = 64;

// La cifra `d` (0 a 63) del id leído en hexadecimal, la más significativa primero.
constexpr std::uint8_t cifra(const Id& id, std::size_t d) {
  const std::uint8_t b = id[d / 2];
  return d % 2 == 0 ? static_cast<std::uint8_t>(b >> 4) : static_cast<std::uint8_t>(b & 0x0f);
}

// El hash del nodo cuya tanda de hojas es exactamente `ids` (ordenados, sin
// repetidos) a la profundidad dada.
Id hash_de_nodo(std::span<const Id> ids, std::size_t profundidad);

// Los hashes de los 16 hijos del nodo cuya tanda es `ids` a esa profundidad.
// Los ids comparten sus primeras `profundidad` cifras; con la profundidad 64
// o más no hay cifra que los parta y todos los hijos son hojas vacías.
Hijos hijos(std::span<const Id> ids, std::size_t profundidad);

// La tanda contigua (quizá vacía) de ids cuyas primeras cifras son el
// prefijo: todos con el prefijo vacío. Un prefijo es una cifra por byte
// (0 a 15) y tiene a lo sumo 64; uno más largo no cubre ningún id.
std::span<const Id> rango_de_prefijo(std::span<const Id> ids, std::span<const std::uint8_t> prefijo);

// La raíz de un conjunto: su nodo a la profundidad 0.
inline Id raiz(std::span<const Id> ids) { return hash_de_nodo(ids, 0); }

// El hash de una hoja vacía (el de la raíz de un conjunto vacío).
const Id& hoja_vacia();

}  // namespace tavro::merkle
