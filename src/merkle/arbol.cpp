#include "merkle/arbol.hpp"

#include <algorithm>

#include "identidad/derivaciones.hpp"

namespace tavro::merkle {

namespace {

// Compara las primeras cifras de un id con el prefijo: negativo si el id va
// antes, 0 si empieza por él, positivo si va después.
int comparar_con_prefijo(const Id& id, std::span<const std::uint8_t> prefijo) {
  for (std::size_t d = 0; d < prefijo.size(); ++d) {
    const std::uint8_t c = cifra(id, d);
    if (c != prefijo[d]) return c < prefijo[d] ? -1 : 1;
  }
  return 0;
}

}  // namespace

const Id& hoja_vacia() {
  static const Id vacia = identidad::derivacion_de_nodo_merkle().agregar_byte(0x00).terminar();
  return vacia;
}

Id hash_de_nodo(std::span<const Id> ids, std::size_t profundidad) {
  auto h = identidad::derivacion_de_nodo_merkle();
  if (ids.size() <= MAX_IDS_HOJA || profundidad >= PROFUNDIDAD_MAXIMA) {
    h.agregar_byte(0x00);
    for (const auto& id : ids) h.agregar(id);
  } else {
    h.agregar_byte(0x01);
    for (const auto& hijo : hijos(ids, profundidad)) h.agregar(hijo);
  }
  return h.terminar();
}

Hijos hijos(std::span<const Id> ids, std::size_t profundidad) {
  Hijos r;
  if (ids.empty() || profundidad >= PROFUNDIDAD_MAXIMA) {
    r.fill(hoja_vacia());
    return r;
  }
  // La lista está ordenada y comparte las cifras anteriores, así que la cifra
  // de esta profundidad no baja: cada hijo es el tramo siguiente.
  auto resto = ids.begin();
  for (std::uint8_t i = 0; i < 16; ++i) {
    const auto fin = std::partition_point(resto, ids.end(), [&](const Id& id) { return cifra(id, profundidad) <= i; });
    const std::span<const Id> tanda(resto, fin);
    r[i] = tanda.empty() ? hoja_vacia() : hash_de_nodo(tanda, profundidad + 1);
    resto = fin;
  }
  return r;
}

std::span<const Id> rango_de_prefijo(std::span<const Id> ids, std::span<const std::uint8_t> prefijo) {
  if (prefijo.size() > PROFUNDIDAD_MAXIMA) return {};
  if (ids.empty() || prefijo.empty()) return ids;
  const auto inicio = std::partition_point(ids.begin(), ids.end(),
                                           [&](const Id& id) { return comparar_con_prefijo(id, prefijo) < 0; });
  const auto fin = std::partition_point(inicio, ids.end(),
                                        [&](const Id& id) { return comparar_con_prefijo(id, prefijo) == 0; });
  return {inicio, fin};
}

}  // namespace tavro::merkle
