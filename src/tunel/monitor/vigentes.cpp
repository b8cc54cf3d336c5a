/*
 * Reads a network state without changing it: copies it into a comparable snapshot, tells whether
 * one device is still in, and picks a display name. Membership is judged at a time in Unix
 * seconds; the overloads without one read the wall clock once per call.
 */
#include "tunel/monitor/vigentes.hpp"

#include <chrono>

#include "identidad/firma.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::monitor {

std::uint64_t ahora_unix() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  // A clock set before 1970 gives a negative count, which the cast would turn into a huge time, so
  // it becomes 0.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

EquiposVigentes equipos_vigentes(const identidad::EstadoRed& estado, std::uint64_t ahora) {
  EquiposVigentes v;
  // Validity is judged at ahora, so two snapshots of an unchanged state can differ once a
  // certificate stops being valid.
  for (const auto& [id, _] : estado.miembros())
    if (const auto* c = estado.miembro_vigente(id, ahora)) v.miembros.emplace(id, c->nombre);
  for (const auto& [id, _] : estado.revocados()) v.revocados.insert(id);
  if (estado.documento()) v.dominio = estado.documento()->dominio;
  if (estado.politica()) v.politica = estado.politica()->version;
  return v;
}

EquiposVigentes equipos_vigentes(const identidad::EstadoRed& estado) { return equipos_vigentes(estado, ahora_unix()); }

SituacionEquipo situacion_de_equipo(const identidad::EstadoRed& estado, const identidad::Bytes32& equipo,
                                    std::uint64_t ahora) {
  // Revocation goes first: a revoked device reports Revocado even if the network has also rotated.
  if (estado.revocados().contains(equipo)) return SituacionEquipo::Revocado;
  if (!estado.rotada()) return SituacionEquipo::EnLaRed;
  const auto* nueva = estado.rotada()->nueva.get();
  // A rotation without a loaded new state counts as being out.
  return nueva && nueva->miembro_vigente(equipo, ahora) ? SituacionEquipo::EnLaRed : SituacionEquipo::FueraDeLaNueva;
}

SituacionEquipo situacion_de_equipo(const identidad::EstadoRed& estado, const identidad::Bytes32& equipo) {
  return situacion_de_equipo(estado, equipo, ahora_unix());
}

std::string nombre_para_mostrar(const identidad::EstadoRed& estado, std::uint64_t t,
                                std::span<const std::uint8_t> equipo) {
  if (equipo.size() != 32 || !identidad::llave_valida(equipo)) return "?";
  if (const auto* c = estado.miembro_vigente(equipo, t)) return c->nombre;
  return id_corto(equipo);
}

std::string texto_de_salida(SituacionEquipo situacion) {
  if (situacion == SituacionEquipo::Revocado) return "este equipo fue revocado o salió de la red";
  return "la red rotó (llave raíz nueva) y este equipo no está en la nueva: pide otra invitación";
}

}  // namespace tavro::monitor
