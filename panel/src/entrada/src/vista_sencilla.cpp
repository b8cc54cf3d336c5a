// Una página sencilla con lo que el panel sabe: el estado del servicio, las
// redes de este equipo y el aviso. La sustituyen las páginas del panel.
#include "panel/aplicacion_panel.hpp"
#include "telar/widgets.hpp"

namespace panel {
namespace {

using namespace telar;

Elemento linea(std::string t, float tamano = 14) { return Elemento(texto(std::move(t)).tamano(tamano)); }

Elemento del_servicio(const Panel& p) {
  // An error is tested before the value, so a failed read shows only its text.
  if (const std::string* e = p.estado.error()) return linea(*e);
  const proto::RespuestaApi* r = p.estado.valor();
  if (!r) return linea("Preguntando al servicio…");
  // Here the read itself worked, but the answer carries an error of its own.
  if (r->error) return linea(*r->error);
  auto col = columna().espacio(4);
  // Empty names are handled apart: no red gives "Red: ninguna", while red "casa" with dominio
  // "casa.lan" gives "Red: casa (casa.lan)".
  col.con(linea("Red: " + (r->red.empty() ? std::string("ninguna") : r->red) +
                (r->dominio.empty() ? std::string() : " (" + r->dominio + ")")));
  col.con(linea(std::to_string(r->equipos.size()) + " equipos"));
  for (const auto& e : r->equipos) {
    std::string t = e.nombre;
    // This test goes first, so the local equipo shows no connection state; a missing vista falls
    // through to "sin conexión".
    if (e.yo) t += " · este equipo";
    else if (e.vista && e.vista->conectado) t += e.vista->relay ? " · por intermediario" : " · directa";
    else t += " · sin conexión";
    col.con(Elemento(texto(std::move(t)).tamano(12)));
  }
  return Elemento(std::move(col));
}

Elemento de_las_redes(const Panel& p) {
  if (const std::string* e = p.redes.error()) return linea(*e);
  const auto* l = p.redes.valor();
  // No list yet is different from an empty list: this offers a button that sends CargarRedes,
  // while an empty list says the equipo is in no red.
  if (!l)
    return Elemento(boton(linea("Ver las redes de este equipo")).al_pulsar(Mensaje(MensajePanel(MensajePanel::CargarRedes{}))));
  auto col = columna().espacio(4);
  if (l->empty()) col.con(linea("Este equipo no está en ninguna red."));
  for (const auto& r : *l) col.con(linea(r.nombre + (r.activa ? " · activa" : "") + (r.fuera ? " · fuera" : "")));
  return Elemento(std::move(col));
}

}  // namespace

Elemento vista_sencilla(const Panel& p) {
  auto col = columna().espacio(12).relleno(Relleno(24));
  col.con(Elemento(texto("Tavro").tamano(22).seminegrita()));
  col.con(del_servicio(p));
  col.con(Elemento(texto("Redes de este equipo").tamano(16).seminegrita()));
  col.con(de_las_redes(p));
  // The close button only sends CerrarAviso; p is const here, so the notice goes away once the
  // state drops it and the view is built again.
  if (p.aviso) {
    col.con(Elemento(fila(linea(p.aviso->texto),
                          boton(linea("✕")).al_pulsar(Mensaje(MensajePanel(MensajePanel::CerrarAviso{}))))
                         .espacio(8)
                         .alinear(Alineacion::Centro)));
  }
  return Elemento(desplazable(Elemento(std::move(col))));
}

}  // namespace panel
