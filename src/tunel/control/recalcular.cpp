/*
 * Keeps the plane's control neighbours in step with the member table and with who can be reached.
 * A recalculation copies what it needs under m_vecinos, elects with the lock released, publishes
 * the new sets under the lock again and finally asks for links to the members that are new.
 * marcar_conectado feeds it changes in reachability, and clase_de_equipo reads the published
 * result.
 */
#include "tunel/control/recalcular.hpp"

#include <algorithm>

#include "registro/capas.hpp"
#include "tunel/control/plano.hpp"

namespace tavro::control {

void recalcular_vecinos_control(PlanoControl& plano, const std::vector<Id>& presentes) {
  auto& entorno = plano.entorno();
  const auto propio = entorno.equipo();
  const auto ahora = entorno.monotono();
  const ConjuntoIds en_tabla(presentes.begin(), presentes.end());
  ConjuntoIds inalcanzables;
  std::optional<std::pair<Id, kit::Instante>> aleatorio;
  {
    std::lock_guard cerrojo(plano.m_vecinos);
    auto& v = plano.vecinos;
    // A member that leaves the table and later returns therefore starts out as reachable.
    std::erase_if(v.inalcanzables, [&](const Id& id) { return !en_tabla.count(id); });
    // El de al azar se queda mientras siga en la tabla, se alcance y no haya
    // cumplido su hora (o el reloj vaya hacia atrás).
    if (v.aleatorio && en_tabla.count(v.aleatorio->first) && !v.inalcanzables.count(v.aleatorio->first) &&
        (ahora < v.aleatorio->second || ahora - v.aleatorio->second < plano.tiempos.aleatorio))
      aleatorio = v.aleatorio;
    inalcanzables = v.inalcanzables;
  }

  auto eleccion = elegir_en_anillos(entorno.id_red(), propio, presentes, inalcanzables);

  if (!aleatorio) {
    std::vector<Id> alcanzables;
    for (const auto& id : presentes)
      if (id != propio && !inalcanzables.count(id)) alcanzables.push_back(id);
    // Sorted and without repeats, the draw depends on the set of members and not on the order of
    // the table. An azar() of 7 with 3 reachable members picks index 1.
    std::sort(alcanzables.begin(), alcanzables.end());
    alcanzables.erase(std::unique(alcanzables.begin(), alcanzables.end()), alcanzables.end());
    if (!alcanzables.empty()) aleatorio.emplace(alcanzables[entorno.azar() % alcanzables.size()], ahora);
  }
  ConjuntoIds objetivos(eleccion.objetivos.begin(), eleccion.objetivos.end());
  if (aleatorio) objetivos.insert(aleatorio->first);
  ConjuntoIds vecinos(eleccion.vecinos.begin(), eleccion.vecinos.end());

  std::vector<Id> nuevos;
  {
    std::lock_guard cerrojo(plano.m_vecinos);
    auto& v = plano.vecinos;
    v.aleatorio = aleatorio;
    // Looks at the previous sets, so both loops must run before the moves below replace them.
    const auto era = [&](const Id& id) { return v.objetivos.count(id) || v.vecinos.count(id); };
    for (const auto& id : objetivos)
      if (!era(id)) nuevos.push_back(id);
    for (const auto& id : vecinos)
      if (!era(id) && !objetivos.count(id)) nuevos.push_back(id);
    v.objetivos = std::move(objetivos);
    v.vecinos = std::move(vecinos);
  }
  if (nuevos.empty()) return;
  std::sort(nuevos.begin(), nuevos.end());
  TAVRO_DEPURAR("tavro::tunel::red", "vecinos de control recalculados", registro::campo("nuevos", nuevos.size()));
  // Called with the lock released, since clase_de_equipo and marcar_conectado also take m_vecinos.
  for (const auto& id : nuevos) entorno.asegurar_enlace(id);
}

void marcar_conectado(PlanoControl& plano, const Id& miembro, bool conectado, const std::vector<Id>& presentes) {
  bool cambio;
  {
    std::lock_guard cerrojo(plano.m_vecinos);
    auto& in = plano.vecinos.inalcanzables;
    // erase and insert tell whether the set really changed: a second failure in a row inserts
    // nothing and triggers no recalculation.
    cambio = conectado ? in.erase(miembro) > 0 : in.insert(miembro).second;
  }
  if (cambio) recalcular_vecinos_control(plano, presentes);
}

ClaseDeEquipo clase_de_equipo(PlanoControl& plano, const Id& miembro) {
  std::lock_guard cerrojo(plano.m_vecinos);
  return plano.vecinos.clase_de_equipo(miembro);
}

}  // namespace tavro::control
