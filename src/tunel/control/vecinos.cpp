/*
 * Chooses which members this one keeps control links with, and sorts an id into the resulting
 * classes. For each ring it hashes everyone, finds where this member would sit and looks outwards
 * both ways; the picks of all rings are then merged without duplicates.
 */
#include "tunel/control/vecinos.hpp"

#include <algorithm>

#include "identidad/derivaciones.hpp"

namespace tavro::control {

ClaseDeEquipo VecinosControl::clase_de_equipo(const Id& id) const {
  // Targets are looked up first, so an id in both sets counts as a target.
  if (objetivos.count(id)) return ClaseDeEquipo::objetivo;
  if (vecinos.count(id)) return ClaseDeEquipo::vecino;
  return ClaseDeEquipo::otro;
}

namespace {

void ordenar_unicos(std::vector<Id>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Un recorrido del anillo desde `p` hacia un lado: los inalcanzables que
// encuentra son vecinos (hasta dos) y el primer alcanzable, el objetivo.
template <class Posicion>
void recorrer(std::size_t n, Posicion posicion, const std::vector<std::pair<Id, Id>>& anillo,
              const ConjuntoIds& inalcanzables, EleccionDeAnillos& r) {
  std::size_t vecinos = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Id& candidato = anillo[posicion(k)].second;
    if (!inalcanzables.count(candidato)) {
      r.objetivos.push_back(candidato);
      return;
    }
    // Past two unreachable members the walk goes on without storing them, because a reachable one
    // may still come later.
    if (vecinos < INALCANZABLES_POR_LADO) {
      r.vecinos.push_back(candidato);
      ++vecinos;
    }
  }
}

}  // namespace

EleccionDeAnillos elegir_en_anillos(const Id& id_red, const Id& propio, std::vector<Id> presentes,
                                    const ConjuntoIds& inalcanzables) {
  std::erase(presentes, propio);
  ordenar_unicos(presentes);
  EleccionDeAnillos r;
  const std::size_t n = presentes.size();
  if (n == 0) return r;
  for (std::uint8_t anillo = 0; anillo < ANILLOS; ++anillo) {
    const Id propio_h = identidad::hash_de_anillo(id_red, anillo, propio);
    std::vector<std::pair<Id, Id>> pares;  // (hash, id): ordena por hash y luego por id
    pares.reserve(n);
    for (const auto& c : presentes) pares.emplace_back(identidad::hash_de_anillo(id_red, anillo, c), c);
    std::sort(pares.begin(), pares.end());
    // Donde estaría este equipo en el anillo.
    const std::size_t p = static_cast<std::size_t>(
        std::partition_point(pares.begin(), pares.end(), [&](const auto& par) { return par.first < propio_h; }) -
        pares.begin());
    if (inalcanzables.empty()) {
      // p can equal n when every hash is below ours: with n = 5 and p = 5 this takes index 0, and
      // the next line index 4. With a single member both sides pick it.
      r.objetivos.push_back(pares[p % n].second);
      r.objetivos.push_back(pares[(p + n - 1) % n].second);
      continue;
    }
    recorrer(n, [&](std::size_t k) { return (p + k) % n; }, pares, inalcanzables, r);
    // Adding 2n keeps the unsigned subtraction from wrapping: with n = 4 and p = 0, k = 0 to 3
    // visits 3, 2, 1, 0.
    recorrer(n, [&](std::size_t k) { return (p + 2 * n - 1 - k) % n; }, pares, inalcanzables, r);
  }
  std::vector<Id> alcanzables;
  for (const auto& c : presentes)
    if (!inalcanzables.count(c)) alcanzables.push_back(c);
  // Replaces the ring picks but leaves the unreachable neighbours, which are still to be retried.
  if (alcanzables.size() < MINIMO_PARA_ANILLOS) r.objetivos = std::move(alcanzables);
  ordenar_unicos(r.objetivos);
  ordenar_unicos(r.vecinos);
  return r;
}

}  // namespace tavro::control
