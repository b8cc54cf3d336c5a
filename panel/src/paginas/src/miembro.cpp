// La columna de la disposición de miembro: dónde está este equipo, qué
// alcanza y, fuera de una red gestionada, unirse o crear una red. En una red
// gestionada (la ventana compacta) solo la tarjeta, los demás equipos si se
// ven y quién la gestiona.
#include "paginas/cabecera.hpp"
#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;
using telar::Relleno;

// texto does not own its characters. estado_de fills it with string literals only, which live as
// long as the program; a pointer into a temporary string would dangle.
struct EstadoRecursoMostrado {
  Tono tono;
  const char* texto;
};

// Without a report from the gateway there is nothing to judge, so the tone is muted and not bad.
// Only a concrete failure gives Tono::Mal.
EstadoRecursoMostrado estado_de(const proto::RecursoApi& r) {
  if (!r.visto) return {Tono::Apagado, "sin datos de la pasarela"};
  switch (r.visto->estado) {
    case proto::EstadoRecurso::Responde: return {Tono::Bien, "responde"};
    case proto::EstadoRecurso::NoResponde: return {Tono::Mal, "no responde"};
    case proto::EstadoRecurso::SinRuta: return {Tono::Mal, "la pasarela no tiene ruta a él"};
    case proto::EstadoRecurso::SinIpv4: return {Tono::Mal, "la pasarela no tiene IPv4 de Tavro"};
    case proto::EstadoRecurso::NoPuedeSerlo: return {Tono::Mal, "la pasarela no puede serlo (solo Linux)"};
    // Takes any state not named above, so a value this panel does not know still yields a row.
    default: return {Tono::Apagado, "sin comprobar"};
  }
}

// Una lista con su título: "Título (n)" y cada fila precedida de la línea.
Elemento lista(std::string titulo, std::vector<Elemento> filas) {
  telar::Columna col;
  col.ancho(Longitud::llenar());
  col.con(telar::contenedor(Elemento(texto_seminegrita(std::move(titulo), kLetraTitulo))).relleno(Relleno(0, 0, 8, 0)));
  for (auto& f : filas) {
    col.con(separador());
    col.con(telar::contenedor(std::move(f)).relleno(Relleno(8, 0)).ancho(Longitud::llenar()));
  }
  return bloque(std::move(col));
}

// derecha pairs the text of the right column with its fixed width. The name fills the rest, so the
// right column lines up when a list gives all its rows the same width; without derecha the name
// takes the whole row.
Elemento fila_de_lista(Tono tono, std::string nombre, std::optional<std::pair<std::string, float>> derecha) {
  telar::Fila f;
  f.espacio(10).alinear(Alineacion::Centro).ancho(Longitud::llenar());
  f.con(punto(tono));
  f.con(texto_de(std::move(nombre), kLetraCuerpo).ancho(Longitud::llenar()));
  if (derecha)
    f.con(telar::contenedor(Elemento(texto_tenue(std::move(derecha->first), kLetraPequena))).ancho(Longitud::fija(derecha->second)));
  return f;
}

// The name of the network is shown in any case. The name and addresses of the device depend on
// este_equipo finding it in the response, and the IPv4 line also on that address not being empty.
Elemento tarjeta(const proto::RespuestaApi& r) {
  telar::Columna col;
  col.espacio(6).ancho(Longitud::llenar());
  col.con(texto_seminegrita("Conectado a la red «" + r.red + "»", kLetraTitulo));
  if (const auto* yo = este_equipo(r)) {
    col.con(texto_de("Este equipo: " + yo->nombre + "." + r.dominio, kLetraCuerpo));
    col.con(texto_mono(yo->ipv6, kLetraPequena));
    if (!yo->ipv4.empty()) col.con(texto_mono(yo->ipv4, kLetraPequena));
  }
  if (r.gestionado) col.con(punto_con_texto(Tono::Bien, "En línea"));
  return bloque(std::move(col));
}

// Returns pointers into r.equipos, not copies. They hold only while r is alive and its vector is
// not modified, which is enough for building one view.
std::vector<const proto::EquipoApi*> otros(const proto::RespuestaApi& r) {
  std::vector<const proto::EquipoApi*> v;
  for (const auto& e : r.equipos)
    if (!e.yo) v.push_back(&e);
  return v;
}

// Joining and creating stand side by side, each with its own action, and the error reported by the
// state is shown as the explanation under the title. The card with the networks of this device
// comes last, so it stays reachable without a connection.
Elemento sin_red(const Panel& p, const std::string& error) {
  return telar::columna(
             bloque(telar::columna(texto_seminegrita("Este equipo no está en ninguna red", kLetraPagina),
                                   texto_tenue(error, kLetraCuerpo))
                        .espacio(6)
                        .ancho(Longitud::llenar())),
             telar::fila(bloque_titulado("Unirse a una red", vista_unirse(p), vista_uniendose(p)),
                         bloque_titulado("Crear una red", vista_crear_red(p), validar_red_nueva(p)))
                 .espacio(24)
                 .ancho(Longitud::llenar()),
             bloque(telar::columna(texto_seminegrita("Redes de este equipo", kLetraTitulo), vista_cargando(p))
                        .espacio(12)
                        .ancho(Longitud::llenar())))
      .espacio(16)
      .ancho(Longitud::llenar());
}

// The order of the checks decides the layout: a managed network is settled first and returns
// early, so the resources and the button for joining another network are never reached there.
// Outside it, hidden devices replace only the device list, and the rest of the column still
// follows.
Elemento con_respuesta(const Panel& p, const proto::RespuestaApi& r) {
  telar::Columna col;
  col.espacio(16).ancho(Longitud::llenar());
  col.con(tarjeta(r));
  const auto demas = otros(r);
  if (r.gestionado) {
    // In a managed network hidden devices leave no notice; the list is simply left out.
    if (!r.equipos_ocultos) {
      std::vector<Elemento> filas;
      // The dot is good only if there is a view of the device and that view says connected. This
      // list gives neither latency nor route, hence the empty right side.
      for (const auto* e : demas)
        filas.push_back(fila_de_lista(e->vista && e->vista->conectado ? Tono::Bien : Tono::Apagado,
                                      e->nombre + "." + r.dominio, std::nullopt));
      col.con(lista("Equipos de la red (" + std::to_string(demas.size()) + ")", std::move(filas)));
    }
    col.con(texto_tenue("Esta red la gestiona su administrador.", kLetraPequena));
    return col;
  }
  if (r.equipos_ocultos) {
    col.con(texto_tenue("El administrador de la red no muestra los demás equipos.", kLetraCuerpo));
  } else {
    std::vector<Elemento> filas;
    for (const auto* e : demas) {
      // Asks for the short wording because the text must fit in the fixed column of 170.
      Enlace en = texto_de_enlace(*e, false);
      filas.push_back(fila_de_lista(en.tono, e->nombre + "." + r.dominio, std::pair{std::move(en.texto), 170.0f}));
    }
    col.con(lista("Otros equipos (" + std::to_string(demas.size()) + ")", std::move(filas)));
  }
  // With no resources the whole block is left out, while the device list is shown even when empty,
  // as "Otros equipos (0)".
  if (!r.recursos.empty()) {
    std::vector<Elemento> filas;
    for (const auto& rec : r.recursos) {
      // The tone goes to the dot and the text to the right column, so a resource that answers
      // reads "vía IPv4 · responde" next to a good dot.
      const auto st = estado_de(rec);
      filas.push_back(fila_de_lista(st.tono, rec.nombre + "." + r.dominio,
                                    std::pair{std::string("vía IPv4 · ") + st.texto, 300.0f}));
    }
    col.con(lista("Recursos (" + std::to_string(r.recursos.size()) + ")", std::move(filas)));
  }
  // While a join is under way or another operation keeps the panel busy, the button gets no
  // message: it stays visible but cannot open the form.
  const bool libre = !p.union_ && !p.ocupado;
  col.con(bloque(telar::columna(telar::fila(texto_seminegrita("Redes", kLetraTitulo), telar::espacio_horizontal(),
                                            boton_simple("Unirse a otra red…", estilo_boton_secundario,
                                                         libre ? std::optional<MensajePanel>(
                                                                     MensajePanel::AbrirFormulario{Formulario::Unirse})
                                                               : std::nullopt))
                                    .alinear(Alineacion::Centro)
                                    .ancho(Longitud::llenar()),
                                vista_cargando(p))
                     .espacio(12)
                     .ancho(Longitud::llenar())));
  return col;
}

}  // namespace

// A response is looked for first, then an error; with neither, the state is still loading. The
// pointers belong to p.estado and are used only during this call.
Elemento vista_miembro(const Panel& p) {
  if (const auto* r = p.estado.valor()) return con_respuesta(p, *r);
  if (const std::string* e = p.estado.error()) return sin_red(p, *e);
  return telar::columna(nota("Cargando…")).espacio(16).ancho(Longitud::llenar());
}

}  // namespace panel
