/*
 * Hashes each declaration into its id, keeps one copy per id in a map, and sorts the ids into the
 * order the tree functions need.
 */
#include "merkle/hojas.hpp"

#include <algorithm>

#include "identidad/declaracion.hpp"

namespace tavro::merkle {

Hojas Hojas::de(const std::vector<const proto::Firmado*>& declaraciones) {
  Hojas h;
  h.por_hash.reserve(declaraciones.size());
  for (const auto* f : declaraciones) h.por_hash.insert_or_assign(identidad::hash_de_declaracion(*f), *f);
  h.hojas.reserve(h.por_hash.size());
  for (const auto& [id, _] : h.por_hash) h.hojas.push_back(id);
  std::sort(h.hojas.begin(), h.hojas.end());
  return h;
}

}  // namespace tavro::merkle
