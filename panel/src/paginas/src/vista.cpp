// La ventana entera: la disposición de administrador (cabecera, columna de
// navegación y página desplazable) o la de miembro (una columna centrada), y
// encima, si las hay, la capa del formulario abierto y la de la confirmación.
#include <array>
#include <memory>

#include "paginas/cabecera.hpp"
#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;
using telar::Relleno;

// One heading of the navigation column with the sections under it. The order inside the vector is
// the order of the buttons on screen.
struct Grupo {
  const char* nombre;
  std::vector<Seccion> secciones;
};

// Built on the first call and shared by reference afterwards. navegacion walks this table and
// nothing else, so a new Seccion gets no button until it is listed in one of the groups.
const std::array<Grupo, 3>& grupos() {
  static const std::array<Grupo, 3> g = {{
      {"Red", {Seccion::Equipos, Seccion::Recursos, Seccion::Auditoria}},
      {"Administración", {Seccion::Politica, Seccion::Administradores, Seccion::EstaRed}},
      {"Este equipo", {Seccion::Redes, Seccion::Registro}},
  }};
  return g;
}

// The switch has no default, which lets a compiler warn when an enumerator lacks a label. The
// empty text after it is reached just by a value outside the listed ones.
const char* etiqueta_de(Seccion s) {
  switch (s) {
    case Seccion::Equipos: return "Equipos";
    case Seccion::Recursos: return "Recursos";
    case Seccion::Politica: return "Política";
    case Seccion::Administradores: return "Administradores";
    case Seccion::EstaRed: return "Esta red";
    case Seccion::Redes: return "Redes";
    case Seccion::Auditoria: return "Auditoría";
    case Seccion::Registro: return "Registro";
  }
  return "";
}

// The single rule for sections reserved to AdminPrincipal. navegacion uses it to hide buttons and
// seccion_efectiva to divert the page, so both stay in agreement when the list changes here.
bool solo_del_principal(Seccion s) {
  return s == Seccion::Politica || s == Seccion::Administradores || s == Seccion::EstaRed;
}

// While there is no state value the pointer is null and the answer is false, so the reserved
// sections stay hidden until a role is known.
bool es_principal(const Panel& p) {
  const auto* r = p.estado.valor();
  return r && r->rol == proto::RolDeEquipo::AdminPrincipal;
}

// The icon of a section at 18 by 18. The colour comes from the theme through the style and not
// from the document, so one set of bytes serves both the chosen and the unchosen button.
Elemento icono(Seccion s, bool elegida) {
  // Los mismos bytes cada vez: el id del documento sale de ellos, así que la
  // caché del renderizador reutiliza su rasterizado de un cuadro al otro.
  static const std::array<std::shared_ptr<const std::vector<std::uint8_t>>, 8> documentos = [] {
    std::array<std::shared_ptr<const std::vector<std::uint8_t>>, 8> d;
    // Slot i holds the document of the Seccion whose numeric value is i, and the lookup below uses
    // that same value. A ninth section would need the array size, this bound and the table in
    // documento_de_icono to grow together.
    for (std::uint8_t i = 0; i < 8; ++i) {
      const std::string svg = documento_de_icono(static_cast<Seccion>(i));
      d[i] = std::make_shared<const std::vector<std::uint8_t>>(svg.begin(), svg.end());
    }
    return d;
  }();
  return telar::svg_de_bytes(documentos[static_cast<std::size_t>(s)])
      .ancho(Longitud::fija(18))
      .alto(Longitud::fija(18))
      .estilo([elegida](const Tema& t, bool) -> std::optional<Color> {
        return elegida ? t.paleta.texto : color_tenue(t);
      });
}

// Takes the effective section and not p.seccion, so the highlighted button matches the page that
// is drawn even when the stored section was diverted.
Elemento navegacion(const Panel& p, Seccion efectiva) {
  const bool principal = es_principal(p);
  telar::Columna col;
  col.ancho(Longitud::fija(212)).relleno(Relleno(16, 12)).espacio(2);
  for (const auto& g : grupos()) {
    std::vector<Seccion> visibles;
    for (Seccion s : g.secciones)
      if (principal || !solo_del_principal(s)) visibles.push_back(s);
    // A group with nothing to show loses its heading too. For a delegated administrator the three
    // sections of "Administración" are filtered out, which leaves two groups and five buttons.
    if (visibles.empty()) continue;
    col.con(telar::contenedor(Elemento(con_color_tenue(texto_seminegrita(g.nombre, kLetraPequena))))
                .relleno(Relleno(14, 0, 4, 10)));
    for (Seccion s : visibles) {
      const bool elegida = s == efectiva;
      col.con(telar::boton(Elemento(telar::fila(icono(s, elegida), texto_de(etiqueta_de(s), kLetraCuerpo))
                                        .espacio(10)
                                        .alinear(Alineacion::Centro)
                                        .ancho(Longitud::llenar())))
                  .ancho(Longitud::llenar())
                  .relleno(Relleno(7, 10))
                  .estilo(estilo_navegacion(elegida))
                  .al_pulsar(mensaje(MensajePanel::AbrirSeccion{s})));
    }
  }
  return col;
}

Elemento aviso_de_respaldo() {
  return telar::contenedor(
             Elemento(telar::fila(texto_de("Falta el respaldo en papel de la llave raíz: si este equipo se pierde, sin "
                                           "él la red ya no se podrá administrar.",
                                           kLetraCuerpo)
                                      .ancho(Longitud::llenar()),
                                  boton_simple("Hacerlo ahora", estilo_boton_secundario,
                                               MensajePanel::AbrirSeccion{Seccion::EstaRed}))
                          .espacio(12)
                          .alinear(Alineacion::Centro)
                          .ancho(Longitud::llenar())))
      .ancho(Longitud::llenar())
      .relleno(Relleno(8, 14))
      .estilo(estilo_aviso_error);
}

// Must receive the result of seccion_efectiva: there is no role check here, and a reserved section
// passed in directly would be drawn.
Elemento pagina(const Panel& p, Seccion s) {
  switch (s) {
    case Seccion::Equipos: return vista_equipos(p);
    case Seccion::Recursos: return vista_recursos(p);
    case Seccion::Politica: return vista_politica(p);
    case Seccion::Administradores: return vista_administradores(p);
    case Seccion::EstaRed: return vista_red(p);
    case Seccion::Redes: return vista_redes_de_este_equipo(p);
    case Seccion::Auditoria: return vista_auditoria(p);
    case Seccion::Registro: return vista_registro(p);
  }
  return vista_equipos(p);
}

// The caller has already checked that the state exists and passes it as r. The notices go into the
// same column as the page, above it, and scroll with it.
Elemento disposicion_de_administrador(const Panel& p, const proto::RespuestaApi& r) {
  const Seccion efectiva = seccion_efectiva(p);
  telar::Columna contenido;
  contenido.espacio(20).relleno(Relleno(32, 40)).ancho(Longitud::llenar());
  if (p.aviso) contenido.con(aviso_cerrable(!p.aviso->exito, p.aviso->texto));
  // Left out on EstaRed because the button of the notice leads to that very section.
  if (r.respaldo_pendiente && efectiva != Seccion::EstaRed) contenido.con(aviso_de_respaldo());
  contenido.con(pagina(p, efectiva));
  // The side column stays outside the scrollable part, so it keeps its place while the page moves.
  Elemento lateral = telar::contenedor(navegacion(p, efectiva)).alto(Longitud::llenar()).estilo(estilo_lateral);
  return telar::columna(etiqueta_de_rol(p), separador(),
                        telar::fila(std::move(lateral), telar::desplazable(Elemento(std::move(contenido))).id("pagina"))
                            .ancho(Longitud::llenar())
                            .alto(Longitud::llenar()))
      .ancho(Longitud::llenar())
      .alto(Longitud::llenar());
}

Elemento disposicion_de_miembro(const Panel& p) {
  telar::Columna col;
  // The column fills narrow windows and stops growing at 760. The full-width container below then
  // centres it in whatever is left over.
  col.ancho(Longitud::llenar()).ancho_maximo(760).espacio(24).relleno(Relleno(40, 48));
  if (p.aviso) col.con(aviso_cerrable(!p.aviso->exito, p.aviso->texto));
  col.con(vista_miembro(p));
  Elemento centro = telar::contenedor(Elemento(std::move(col))).ancho(Longitud::llenar()).alinear_x(Alineacion::Centro);
  return telar::columna(etiqueta_de_rol(p), separador(), telar::desplazable(std::move(centro)).id("pagina"))
      .ancho(Longitud::llenar())
      .alto(Longitud::llenar());
}

telar::AspectoCaja estilo_velo(const Tema&) {
  telar::AspectoCaja a;
  a.fondo = telar::dibujo::Fondo::de_color({0, 0, 0, 0.35f});
  return a;
}

// Una capa modal: llena la ventana, centra su tarjeta y se queda con el ratón
// para que nada de debajo reaccione.
Elemento capa_modal(Elemento tarjeta) {
  // The veil is the style of the container that fills the window, not of the card, so the shade
  // covers everything around the card.
  return telar::opaco(Elemento(
      telar::contenedor(std::move(tarjeta)).ancho(Longitud::llenar()).alto(Longitud::llenar()).centrar().estilo(estilo_velo)));
}

}  // namespace

// Builds a complete SVG text on each call; icono keeps the results so that drawing does not repeat
// this. The shapes use a 24-unit box, so at 18 they shrink to 0.75 and the 1.8 stroke comes out as
// 1.35.
std::string documento_de_icono(Seccion s) {
  // Indexed by the numeric value of Seccion, so the rows must follow the order of that
  // enumeration. The mask with 7 keeps the index within the eight rows: 8 would wrap to row 0.
  static const char* const contenidos[] = {
      R"(<rect x="3" y="4" width="18" height="12" rx="2"/><path d="M8 20h8M12 16v4"/>)",
      R"(<path d="M7 9V3h10v6"/><rect x="3" y="9" width="18" height="8" rx="2"/><path d="M7 14h10v7H7z"/>)",
      R"(<path d="M12 3l7 3v5c0 4.5-3 8.4-7 10-4-1.6-7-5.5-7-10V6z"/><path d="M9 12l2 2 4-4"/>)",
      R"(<circle cx="9" cy="8" r="3.2"/><path d="M3 20c0-3.3 2.7-6 6-6s6 2.7 6 6"/><circle cx="17" cy="9" r="2.5"/><path d="M16 14.3c2.9.4 5 2.7 5 5.7"/>)",
      R"(<circle cx="12" cy="5" r="2.2"/><circle cx="5" cy="18" r="2.2"/><circle cx="19" cy="18" r="2.2"/><path d="M11 7l-5 9M13 7l5 9M7.2 18h9.6"/>)",
      R"(<path d="M12 3l9 5-9 5-9-5z"/><path d="M3 13l9 5 9-5"/>)",
      R"(<rect x="5" y="3" width="14" height="18" rx="2"/><path d="M9 8h6M9 12h6M9 16h4"/>)",
      R"(<path d="M3 12h4l2-5 4 10 2-5h6"/>)",
  };
  return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="black" )"
                     R"(stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">)") +
         contenidos[static_cast<std::size_t>(s) & 7] + "</svg>";
}

// p.seccion is left untouched and the diversion is worked out anew on each call. With Politica
// stored, a delegated administrator sees Equipos, and Politica appears again if the role becomes
// AdminPrincipal.
Seccion seccion_efectiva(const Panel& p) {
  if (solo_del_principal(p.seccion) && !es_principal(p)) return Seccion::Equipos;
  return p.seccion;
}

telar::Elemento Panel::vista() const {
  const auto* r = estado.valor();
  // Without a state value this is false and the member layout is drawn. It also guards the
  // dereference of r below, which is evaluated just when this is true.
  const bool administra =
      r && (r->rol == proto::RolDeEquipo::AdminPrincipal || r->rol == proto::RolDeEquipo::AdminDelegado);
  telar::Pila capas;
  capas.ancho(Longitud::llenar()).alto(Longitud::llenar());
  capas.con(administra ? disposicion_de_administrador(*this, *r) : disposicion_de_miembro(*this));
  // Later layers lie over earlier ones. A form and a confirmation can be present together, and the
  // confirmation must be added last to end up on top.
  if (formulario) capas.con(capa_modal(vista_formulario(*this, *formulario)));
  if (pendiente) capas.con(capa_modal(vista_confirmacion(*this)));
  return capas;
}

}  // namespace panel
