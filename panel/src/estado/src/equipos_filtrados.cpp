// El filtro de la lista de equipos y los que toma «seleccionar todos»: los de
// la lista filtrada que este administrador puede editar o revocar.
#include <algorithm>

#include "panel/filtro_equipos.hpp"
#include "panel/textos.hpp"
#include "proto/catalogo.hpp"

namespace panel {
namespace {

// In seconds: 30 x 86,400.
constexpr std::uint64_t TREINTA_DIAS = 2'592'000;

bool tiene(const std::vector<std::uint32_t>& v, std::uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// substr shortens the count when the text is shorter than the prefix, so an empty address simply
// does not match.
bool empieza_por(std::string_view t, std::string_view p) { return t.substr(0, p.size()) == p; }

}  // namespace

// Normalises the search once for the whole pass. The filter keeps a pointer to the panel, so it
// must not outlive it.
FiltroEquipos filtro_de(const Panel& p, std::uint64_t ahora) { return {recortado_en_minusculas(p.busqueda), &p, ahora}; }

bool conectado(const proto::EquipoApi& e) { return e.yo || (e.vista && e.vista->conectado); }

// A zero expiry means it does not expire. Dates already past also count, and the limit is
// exclusive: with ahora at 1,000,000, an expiry of 3,591,999 counts and 3,592,000 does not.
bool por_caducar(const proto::EquipoApi& e, std::uint64_t ahora) { return e.caduca != 0 && e.caduca < ahora + TREINTA_DIAS; }

bool gestionable(const Panel& p, const proto::EquipoApi& e) {
  // One of the two actions is enough, but it must cover the tags of this device. The own device is
  // left out whatever the role.
  return !e.yo && (p.puede(1, e.etiquetas) || p.puede(2, e.etiquetas));
}

bool coincide_con_filtros(const FiltroEquipos& f, const proto::EquipoApi& e) {
  const Panel& p = *f.panel;
  const std::string& b = f.busqueda;
  if (!b.empty()) {
    // El nombre del equipo tal cual (no se pasa a minúsculas); las
    // direcciones por su principio; las etiquetas por su nombre.
    bool halla = e.nombre.find(b) != std::string::npos || empieza_por(e.ipv4, b) || empieza_por(e.ipv6, b);
    // Tag names are resolved only when the name and the addresses did not match, since this builds
    // a list for the device.
    if (!halla && !e.etiquetas.empty()) {
      static const std::vector<proto::EtiquetaRed> ninguno;
      const auto* r = p.estado.valor();
      for (const auto& n : proto::nombres_de_etiquetas(e.etiquetas, r ? r->catalogo : ninguno))
        if (n.find(b) != std::string::npos) {
          halla = true;
          break;
        }
    }
    if (!halla) return false;
  }
  // Search, tag and state add up: a device has to pass all three.
  if (p.filtro_etiqueta && !tiene(e.etiquetas, *p.filtro_etiqueta)) return false;
  switch (p.filtro_estado) {
    case 1: return conectado(e);
    case 2: return !conectado(e);
    case 3: return por_caducar(e, f.ahora);
    default: return true;
  }
}

std::vector<std::string> Panel::equipos_filtrados(std::uint64_t ahora) const {
  std::vector<std::string> r;
  const proto::RespuestaApi* s = estado.valor();
  if (!s) return r;
  const FiltroEquipos f = filtro_de(*this, ahora);
  for (const auto& e : s->equipos)
    if (coincide_con_filtros(f, e) && gestionable(*this, e)) r.push_back(e.nombre);
  return r;
}

bool Panel::puede(std::uint32_t accion, const std::vector<std::uint32_t>& etiquetas) const {
  const auto* r = estado.valor();
  // Until a status is loaded, or when the reading failed, nothing is allowed.
  if (!r) return false;
  if (r->rol == proto::RolDeEquipo::AdminPrincipal) return true;
  if (r->rol != proto::RolDeEquipo::AdminDelegado) return false;
  if (std::find(r->acciones.begin(), r->acciones.end(), static_cast<std::int32_t>(accion)) == r->acciones.end())
    return false;
  // A delegate with no scope may apply the action across the whole network.
  if (r->alcance.empty()) return true;
  // Con alcance, algo sin etiquetas queda fuera: sería de toda la red.
  if (etiquetas.empty()) return false;
  // Every tag must be in scope, not just one: with scope {3, 5}, a device tagged {3} passes and
  // {3, 8} does not.
  return std::all_of(etiquetas.begin(), etiquetas.end(), [&](std::uint32_t e) { return tiene(r->alcance, e); });
}

// The pointers lead into the catalogue held by estado, so they are valid only until that reading
// is replaced or forgotten.
std::vector<const proto::EtiquetaRed*> Panel::etiquetas_de_alcance() const {
  std::vector<const proto::EtiquetaRed*> lista;
  const auto* r = estado.valor();
  if (!r) return lista;
  const bool filtrar = r->rol == proto::RolDeEquipo::AdminDelegado && !r->alcance.empty();
  for (const auto& e : r->catalogo)
    if (!filtrar || tiene(r->alcance, e.id)) lista.push_back(&e);
  return lista;
}

}  // namespace panel
