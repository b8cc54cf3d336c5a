/*
 * Draws the bar at the top of the panel and provides the wording about roles, tags and scope that
 * other pages reuse. Everything is read from the state loaded in Panel, and nothing here changes
 * it. The bar has three faces: network and health when there is a state, the error text when
 * loading failed, and an ellipsis until either arrives. The helpers that take a Panel also work
 * without a loaded state.
 */
#include "paginas/cabecera.hpp"

#include <algorithm>

#include "paginas/piezas.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;

// The order decides: a missing watcher signal outranks everything else, and when the device list
// is hidden no count is given, since it would be misleading.
Elemento estado_de_la_red(const proto::RespuestaApi& r) {
  if (r.sin_latido) return punto_con_texto(Tono::Mal, "Sin señal del equipo vigilante");
  if (r.equipos_ocultos) return punto_con_texto(Tono::Bien, "En marcha");
  std::size_t conectados = 0;
  for (const auto& e : r.equipos)
    if (e.vista && e.vista->conectado) ++conectados;
  // This device is in the list but is not one of the "others": 5 entries give 4. The test for an
  // empty list keeps the unsigned subtraction from wrapping.
  const std::size_t otros = r.equipos.empty() ? 0 : r.equipos.size() - 1;
  return punto_con_texto(Tono::Bien, std::to_string(conectados) + " de " + std::to_string(otros) + " equipos conectados");
}

}  // namespace

std::string nombre_de_rol(proto::RolDeEquipo rol) {
  switch (rol) {
    case proto::RolDeEquipo::AdminPrincipal: return "administrador principal";
    case proto::RolDeEquipo::AdminDelegado: return "administrador delegado";
    default: return "miembro";
  }
}

// The pointer refers to an element of r, so it must not outlive it. It is null when no entry is
// marked as this device.
const proto::EquipoApi* este_equipo(const proto::RespuestaApi& r) {
  for (const auto& e : r.equipos)
    if (e.yo) return &e;
  return nullptr;
}

Elemento etiqueta_de_rol(const Panel& p) {
  telar::Fila izquierda;
  Elemento derecha;
  if (const auto* r = p.estado.valor()) {
    izquierda.espacio(12).alinear(Alineacion::Centro);
    izquierda.con(texto_seminegrita("Red «" + r->red + "»", kLetraTitulo));
    // The compact panel keeps only the network name. Otherwise the role is shown, preceded by the
    // device's full name if this device is in the list.
    if (!p.compacto) {
      std::string sub = nombre_de_rol(r->rol);
      if (const auto* yo = este_equipo(*r)) sub = yo->nombre + "." + r->dominio + " · " + sub;
      izquierda.con(con_color_tenue(texto_de(std::move(sub), kLetraCuerpo)));
    }
    derecha = estado_de_la_red(*r);
  } else if (const std::string* error = p.estado.error()) {
    derecha = con_color_tenue(texto_de(*error, kLetraPequena));
  } else {
    derecha = con_color_tenue(texto_de("…", kLetraPequena));
  }
  return telar::contenedor(Elemento(telar::fila(Elemento(std::move(izquierda)), telar::espacio_horizontal(), std::move(derecha))
                                        .espacio(18)
                                        .alinear(Alineacion::Centro)
                                        .ancho(Longitud::llenar())))
      .ancho(Longitud::llenar())
      .relleno(telar::Relleno(14, 22))
      .estilo(estilo_fondo);
}

// Joins the names in the order of the ids. An id that is not in the catalogue, or any id while no
// state is loaded, appears as "#7" instead of vanishing, so the scope never looks narrower than it
// is.
std::string texto_de_etiquetas(const Panel& p, const std::vector<std::uint32_t>& ids) {
  const auto* r = p.estado.valor();
  std::string texto;
  for (std::uint32_t id : ids) {
    if (!texto.empty()) texto += ", ";
    const proto::EtiquetaRed* hallada = nullptr;
    if (r)
      for (const auto& e : r->catalogo)
        if (e.id == id) {
          hallada = &e;
          break;
        }
    texto += hallada ? hallada->nombre : "#" + std::to_string(id);
  }
  return texto;
}

// Returns the reason why these tags cannot be chosen, or nothing if they can.
std::optional<std::string> aviso_de_alcance(const Panel& p, const std::vector<std::uint32_t>& ids) {
  const auto* r = p.estado.valor();
  // Comes before the general check to give a more useful message: a delegated administrator with a
  // limited scope who has chosen no tags is told to choose one, not that the tags are out of
  // scope.
  if (r && r->rol == proto::RolDeEquipo::AdminDelegado && ids.empty() && !r->alcance.empty())
    return "Elige al menos una etiqueta de tu alcance.";
  if (p.puede(1, ids)) return std::nullopt;
  return "Esas etiquetas quedan fuera de tu alcance.";
}

}  // namespace panel
