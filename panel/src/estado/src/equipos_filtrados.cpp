// Los equipos que toma «seleccionar todos»: los de la lista filtrada de la
// página de equipos que este administrador puede editar o revocar.
#include <algorithm>

#include "panel/panel.hpp"
#include "proto/catalogo.hpp"

namespace panel {
namespace {

constexpr std::uint64_t TREINTA_DIAS = 2'592'000;

bool en(const std::vector<std::uint32_t>& v, std::uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

bool empieza(std::string_view t, std::string_view p) { return t.substr(0, p.size()) == p; }

// Lo que puede este equipo (1 altas y ediciones, 2 revocar, 3 recursos) sobre
// algo con esas etiquetas.
bool puede(const proto::RespuestaApi& r, std::int32_t accion, const std::vector<std::uint32_t>& etiquetas) {
  if (r.rol == proto::RolDeEquipo::AdminPrincipal) return true;
  if (r.rol != proto::RolDeEquipo::AdminDelegado) return false;
  if (std::find(r.acciones.begin(), r.acciones.end(), accion) == r.acciones.end()) return false;
  if (r.alcance.empty()) return true;
  if (etiquetas.empty()) return false;
  return std::all_of(etiquetas.begin(), etiquetas.end(), [&](std::uint32_t id) { return en(r.alcance, id); });
}

bool coincide_busqueda(const proto::RespuestaApi& r, const proto::EquipoApi& e, std::string_view b) {
  if (b.empty()) return true;
  if (e.nombre.find(b) != std::string::npos) return true;
  if (empieza(e.ipv4, b) || empieza(e.ipv6, b)) return true;
  for (const auto& n : proto::nombres_de_etiquetas(e.etiquetas, r.catalogo))
    if (n.find(b) != std::string::npos) return true;
  return false;
}

bool conectado(const proto::EquipoApi& e) { return e.yo || (e.vista && e.vista->conectado); }

}  // namespace

std::vector<std::string> Panel::equipos_filtrados(std::string_view busqueda, std::uint64_t ahora) const {
  std::vector<std::string> r;
  const proto::RespuestaApi* s = estado.valor();
  if (!s) return r;
  for (const auto& e : s->equipos) {
    if (e.yo || !coincide_busqueda(*s, e, busqueda)) continue;
    if (filtro_etiqueta && !en(e.etiquetas, *filtro_etiqueta)) continue;
    const bool pasa = filtro_estado == 1   ? conectado(e)
                      : filtro_estado == 2 ? !conectado(e)
                      : filtro_estado == 3 ? e.caduca != 0 && e.caduca < ahora + TREINTA_DIAS
                                           : true;
    if (!pasa) continue;
    if (!panel::puede(*s, 1, e.etiquetas) && !panel::puede(*s, 2, e.etiquetas)) continue;
    r.push_back(e.nombre);
  }
  return r;
}

}  // namespace panel
