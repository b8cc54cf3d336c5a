// La página de los equipos: la cabecera, el alcance de un delegado, el aviso
// de una invitación en curso, los filtros, la barra de la selección y la
// lista (con el panel de detalle a su lado).
#include "paginas/equipos.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "paginas/cabecera.hpp"
#include "paginas/listas.hpp"
#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"
#include "paginas/unir.hpp"
#include "proto/catalogo.hpp"
#include "telar/lista_virtual.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;
using telar::Relleno;

// This is 30 × 86,400 seconds. notas_de mentions an expiry only when less than this remains.
constexpr std::uint64_t TREINTA_DIAS = 2'592'000;
constexpr std::uint64_t DIA = 86'400;

bool tiene(const std::vector<std::uint32_t>& v, std::uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Call it only with a loaded reply. vista_equipos returns early without one, before
// lista_de_equipos gets here.
const proto::RespuestaApi& respuesta(const Panel& p) { return *p.estado.valor(); }

bool rol_delegado(const proto::RespuestaApi& r) { return r.rol == proto::RolDeEquipo::AdminDelegado; }

bool con_accion(const proto::RespuestaApi& r, std::int32_t a) {
  return std::find(r.acciones.begin(), r.acciones.end(), a) != r.acciones.end();
}

Elemento cabecera(const proto::RespuestaApi& r) {
  telar::Fila f;
  f.alinear(Alineacion::Centro).ancho(Longitud::llenar());
  f.con(titulo_de_pagina("Equipos"));
  f.con(telar::espacio_horizontal());
  // A principal administrator gets the button whatever the actions say. A delegate needs action 1,
  // the one texto_de_acciones prints as «miembros».
  if (r.rol == proto::RolDeEquipo::AdminPrincipal || (rol_delegado(r) && con_accion(r, 1)))
    f.con(boton_simple("+ Añadir equipo", estilo_boton_principal, MensajePanel::AbrirFormulario{Formulario::Invitar}));
  return f;
}

Elemento aviso_de_invitacion(const Panel& p) {
  // The notice stays away without an invitation, once the invitation has a result, and while any
  // form is open. Its button opens the Invitar form, so showing both would be redundant.
  if (!p.invitacion || p.invitacion->resultado || p.formulario) return {};
  const auto& inv = *p.invitacion;
  Elemento linea = inv.por_aprobar
                       ? punto_con_texto(Tono::Atencion, formato("«{}» pide unirse: compara su huella antes de aprobarlo.",
                                                                 {inv.por_aprobar->nombre}))
                       : punto_con_texto(Tono::Bien, "Hay una invitación en curso.");
  return telar::contenedor(Elemento(telar::fila(std::move(linea), telar::espacio_horizontal(),
                                                boton_simple("Ver", estilo_boton_secundario,
                                                             MensajePanel::AbrirFormulario{Formulario::Invitar}))
                                        .alinear(Alineacion::Centro)
                                        .ancho(Longitud::llenar())))
      .ancho(Longitud::llenar())
      .relleno(Relleno(8, 14))
      .estilo(estilo_marco);
}

Elemento filtros(const Panel& p) {
  std::vector<OpcionBarra> conexion;
  // The position in this array is the filter value: i is compared with filtro_estado and sent in
  // the message. Reordering the names would change what each option selects, and adding one also
  // needs the loop limit of 4 raised.
  const char* nombres[] = {"Todos", "Conectados", "Sin conexión", "Por caducar"};
  for (std::uint8_t i = 0; i < 4; ++i)
    conexion.push_back({nombres[i], p.filtro_estado == i, MensajePanel::FiltroEstado{i}});
  return telar::fila(telar::entrada_texto("Buscar…", p.busqueda)
                         .al_escribir([](std::string s) { return mensaje(MensajePanel::BuscarEquipo{std::move(s)}); })
                         .tamano(kLetraCuerpo)
                         .id("buscar-equipo"),
                     lista_filtro_etiqueta(p), barra_de_opciones(std::move(conexion)))
      .espacio(10)
      .alinear(Alineacion::Centro)
      .ancho(Longitud::llenar());
}

// Two kinds of inactive button: without a reason when the panel is busy or no label is chosen, and
// with one when a label is chosen but cambios_de_etiqueta finds nothing to change. The pairs
// computed for that test are the ones sent, so the check and the request agree.
AccionBoton accion_etiquetar(const Panel& p) {
  if (p.ocupado || !p.etiqueta_seleccion) return AccionBoton::inactiva();
  auto pares = cambios_de_etiqueta(p);
  if (pares.empty()) return AccionBoton::inactiva("Ya la tienen todos (o queda fuera de tu alcance).");
  return AccionBoton::activa(MensajePanel::Pedir{Operacion::EtiquetarEquipos{p.etiqueta_seleccion->nombre, std::move(pares)}});
}

Elemento barra_de_seleccion(const Panel& p) {
  const auto elegidos = equipos_seleccionados(p);
  if (p.seleccion.empty()) return {};
  telar::Fila f;
  f.espacio(10).alinear(Alineacion::Centro).ancho(Longitud::llenar());
  f.con(texto_de(elegidos.size() == 1 ? std::string("1 seleccionado")
                                      : formato("{} seleccionados", {std::to_string(elegidos.size())}),
                 kLetraCuerpo));
  f.con(telar::espacio_horizontal());
  // An action is offered only if it is allowed on each of the chosen devices, judged by that
  // device's own labels. One device out of scope is enough to hide the button for the whole
  // selection.
  auto todos_pueden = [&](std::uint32_t accion) {
    return std::all_of(elegidos.begin(), elegidos.end(), [&](const proto::EquipoApi* e) { return p.puede(accion, e->etiquetas); });
  };
  if (todos_pueden(1)) {
    std::vector<OpcionEtiqueta> alcance;
    for (const proto::EtiquetaRed* e : p.etiquetas_de_alcance()) alcance.push_back({e->nombre, e->id});
    f.con(lista_etiqueta_seleccion(std::move(alcance), p.etiqueta_seleccion));
    f.con(boton_con_motivo(boton_de("Añadir etiqueta", kLetraCuerpo, estilo_boton_secundario), accion_etiquetar(p)));
  }
  if (todos_pueden(2)) {
    std::vector<std::string> nombres;
    for (const proto::EquipoApi* e : elegidos) nombres.push_back(e->nombre);
    f.con(boton_simple("Revocar…", estilo_boton_secundario,
                       p.ocupado ? std::nullopt
                                 : std::optional<MensajePanel>(MensajePanel::Pedir{Operacion::RevocarEquipos{std::move(nombres)}})));
  }
  f.con(boton_simple("Quitar selección", estilo_texto, MensajePanel::SeleccionarTodos{false}));
  return bloque(std::move(f));
}

// La primera celda: la casilla de un equipo gestionable en 28 de ancho, o
// nada de ancho cuando ningún equipo lo es.
Elemento celda_casilla(bool alguno, Elemento casilla) {
  // The header and the rows both use this cell with the same alguno, which keeps their columns
  // aligned.
  if (!alguno) return telar::espacio(0, 0);
  return telar::contenedor(std::move(casilla)).ancho(Longitud::fija(28));
}

// Joins the labels and the expiry into the small line under the name. An empty result means no
// line at all. clave_de_fila hashes this same text, so a new note added here reaches the row's key
// by itself.
std::string notas_de(const Panel& p, const proto::EquipoApi& e, std::uint64_t ahora) {
  std::vector<std::string> notas;
  if (!e.etiquetas.empty()) notas.push_back(texto_de_etiquetas(p, e.etiquetas));
  if (e.caduca != 0) {
    // The difference is taken only if caduca is later, since the values are unsigned. With
    // 2,591,999 seconds left the note says 29 days; with exactly 2,592,000 there is no note; an
    // expired certificate says 0.
    const std::uint64_t resto = e.caduca > ahora ? e.caduca - ahora : 0;
    if (resto < TREINTA_DIAS) notas.push_back(formato("caduca en {} días", {std::to_string(resto / DIA)}));
  }
  return unir(notas, " · ");
}

Elemento fila_de_equipo(const Panel& p, const proto::EquipoApi& e, bool alguno, bool elegido, std::uint64_t ahora) {
  Elemento casilla;
  // Three outcomes: a working checkbox, an empty filler when other devices have one but this one
  // is not manageable, or a default element that celda_casilla discards. The handler captures the
  // name by value, so it does not depend on e staying alive.
  if (alguno && gestionable(p, e))
    casilla = telar::casilla("", p.seleccion.count(e.nombre) > 0).al_cambiar([nombre = e.nombre](bool si) {
      return mensaje(MensajePanel::SeleccionarEquipo{nombre, si});
    });
  else if (alguno)
    casilla = telar::espacio(0, 0);
  const Enlace enlace = texto_de_enlace(e, false);
  telar::Columna nombre;
  nombre.espacio(2).con(texto_de(e.nombre, kLetraCuerpo));
  if (std::string notas = notas_de(p, e, ahora); !notas.empty())
    nombre.con(con_color_tenue(texto_de(std::move(notas), kLetraPequena)));
  Elemento contenido = telar::fila(celda_casilla(alguno, std::move(casilla)),
                                   telar::fila(punto(enlace.tono), std::move(nombre))
                                       .espacio(10)
                                       .alinear(Alineacion::Centro)
                                       .ancho(Longitud::llenar()),
                                   telar::contenedor(Elemento(con_color_tenue(texto_de(enlace.texto, kLetraPequena))))
                                       .ancho(Longitud::fija(170)))
                           .espacio(12)
                           .alinear(Alineacion::Centro)
                           .ancho(Longitud::llenar());
  // The whole row is a button that works as a switch: pressing the device already in view sends an
  // empty VerEquipo, which clears it, and pressing another sends its key.
  return telar::boton(std::move(contenido))
      .ancho(Longitud::llenar())
      .relleno(Relleno(10))
      .estilo(estilo_fila_seleccionable(elegido))
      .al_pulsar(mensaje(MensajePanel::VerEquipo{elegido ? std::nullopt : std::optional<Bytes>(e.equipo)}));
}

// Lo que decide el alto de la fila de un equipo: sus textos y si lleva
// casilla.
std::uint64_t clave_de_fila(const Panel& p, const proto::EquipoApi& e, bool alguno, std::uint64_t ahora) {
  // Must cover whatever fila_de_equipo shows that can change its height. A text added to the row
  // and left out here would keep the height measured for the old content. The chosen and ticked
  // states are absent because they alter only the look.
  std::uint64_t h = std::hash<std::string>{}(e.nombre);
  auto mezclar = [&h](std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mezclar(std::hash<std::string>{}(notas_de(p, e, ahora)));
  mezclar(std::hash<std::string>{}(texto_de_enlace(e, false).texto));
  // Gives 0 without a checkbox column, 2 with the column but no checkbox in this row, and 3 with a
  // checkbox.
  mezclar((alguno ? 2u : 0u) | (alguno && gestionable(p, e) ? 1u : 0u));
  return h;
}

// La cabecera de la lista, con la casilla de «todos» si hay equipos
// gestionables.
Elemento cabecera_de_lista(bool alguno, std::size_t gestionables, std::size_t marcados) {
  Elemento todos;
  if (alguno) {
    // Ticked only when there is something to tick and all of it is ticked; without the first test,
    // 0 of 0 would show as a full selection. With nothing manageable the checkbox has no handler.
    auto c = telar::casilla("", gestionables > 0 && marcados == gestionables);
    if (gestionables > 0) c.al_cambiar([](bool si) { return mensaje(MensajePanel::SeleccionarTodos{si}); });
    todos = std::move(c);
  }
  return telar::fila(celda_casilla(alguno, std::move(todos)),
                     con_color_tenue(texto_de("Equipo", kLetraPequena).ancho(Longitud::llenar())),
                     telar::contenedor(Elemento(con_color_tenue(texto_de("Conexión", kLetraPequena))))
                         .ancho(Longitud::fija(170)))
      .espacio(12)
      .relleno(Relleno(0, 10))
      .alinear(Alineacion::Centro)
      .ancho(Longitud::llenar());
}

Elemento lista_de_equipos(const Panel& p, std::uint64_t ahora) {
  const auto& r = respuesta(p);
  // Computed over the whole reply and not over the filtered devices, so the checkbox column does
  // not come and go as the filters change.
  const bool alguno = std::any_of(r.equipos.begin(), r.equipos.end(), [&](const auto& e) { return gestionable(p, e); });
  const FiltroEquipos filtro = filtro_de(p, ahora);
  std::vector<const proto::EquipoApi*> filtrados;
  for (const auto& e : r.equipos)
    if (coincide_con_filtros(filtro, e)) filtrados.push_back(&e);
  std::size_t gestionables = 0, marcados = 0;
  // The counts cover only the devices that pass the filters, so the header checkbox speaks for the
  // visible list and ignores ticks on hidden devices.
  for (const proto::EquipoApi* e : filtrados)
    if (gestionable(p, *e)) {
      ++gestionables;
      marcados += p.seleccion.count(e->nombre);
    }
  telar::Columna col;
  col.ancho(Longitud::llenar());
  if (filtrados.empty()) {
    col.con(cabecera_de_lista(alguno, gestionables, marcados));
    col.con(separador());
    col.con(telar::contenedor(Elemento(con_color_tenue(texto_de("Ningún equipo coincide.", kLetraCuerpo)))).relleno(Relleno(10)));
    return col;
  }
  // Mil equipos no se construyen en cada vista: solo las filas que se ven.
  // La lista lleva lo que llevaba la columna, en el mismo orden (la
  // cabecera y, por cada equipo, su separador y su fila), así que todo queda
  // donde quedaba; el alto de cada fila sale de lo que muestra y se mide una
  // vez.
  auto lista = std::make_shared<const std::vector<const proto::EquipoApi*>>(std::move(filtrados));
  // Three devices make 7 entries: the header at 0, separators at 1, 3 and 5, and rows at 2, 4 and
  // 6; entry 6 maps to 6 / 2 - 1 = 2, the third device. Both callbacks share ownership of the
  // vector, but its pointers and panel lead into p, which must stay alive and keep its reply
  // unchanged while the list can still call them.
  col.con(telar::ListaVirtual(
              1 + 2 * lista->size(),
              [lista, panel = &p, alguno, gestionables, marcados, ahora](std::size_t i) -> Elemento {
                if (i == 0) return cabecera_de_lista(alguno, gestionables, marcados);
                if (i % 2 == 1) return separador();
                const proto::EquipoApi& e = *(*lista)[i / 2 - 1];
                const bool elegido = panel->equipo_visto && *panel->equipo_visto == e.equipo;
                return fila_de_equipo(*panel, e, alguno, elegido, ahora);
              })
              .clave([lista, panel = &p, alguno, ahora](std::size_t i) -> std::uint64_t {
                // The header has a key for each of its two shapes, with and without checkbox,
                // because its height may differ between them.
                if (i == 0) return alguno ? 1 : 0;
                if (i % 2 == 1) return 2;
                // The top bit keeps row keys apart from the small fixed ones, 0 and 1 for the
                // header and 2 for separators, whatever the hash yields.
                return clave_de_fila(*panel, *(*lista)[i / 2 - 1], alguno, ahora) | (std::uint64_t{1} << 63);
              })
              .id("lista-equipos"));
  return col;
}

}  // namespace

// A clock set before 1970 gives a negative count, which would turn into a huge unsigned number; it
// is returned as 0 instead.
std::uint64_t ahora_unix() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

// Follows the order of the reply. Selected names that no longer match a device are dropped, so the
// result can be shorter than the selection. The pointers lead into the reply held by p.
std::vector<const proto::EquipoApi*> equipos_seleccionados(const Panel& p) {
  std::vector<const proto::EquipoApi*> r;
  if (const auto* s = p.estado.valor())
    for (const auto& e : s->equipos)
      if (p.seleccion.count(e.nombre)) r.push_back(&e);
  return r;
}

// Each pair holds a device name and its complete new label list, not just the addition: a device
// with «a» that receives «b» yields «a,b». Devices that already have the label are skipped, so an
// empty result means there is nothing to do.
std::vector<std::pair<std::string, std::string>> cambios_de_etiqueta(const Panel& p) {
  std::vector<std::pair<std::string, std::string>> r;
  const auto* s = p.estado.valor();
  if (!s || !p.etiqueta_seleccion) return r;
  const std::uint32_t id = p.etiqueta_seleccion->id;
  for (const proto::EquipoApi* e : equipos_seleccionados(p)) {
    if (tiene(e->etiquetas, id)) continue;
    std::vector<std::uint32_t> nuevas = e->etiquetas;
    nuevas.push_back(id);
    // Permission is tested on the labels the device would end up with, the new one included, and
    // not on those it has now.
    if (!p.puede(1, nuevas)) continue;
    r.emplace_back(e->nombre, unir(proto::nombres_de_etiquetas(nuevas, s->catalogo), ","));
  }
  return r;
}

// A device qualifies with an IPv4 address and permission for action 3 on its labels.
std::vector<std::string> pasarelas_posibles(const Panel& p) {
  std::vector<std::string> r;
  if (const auto* s = p.estado.valor())
    for (const auto& e : s->equipos)
      if (!e.ipv4.empty() && p.puede(3, e.etiquetas)) r.push_back(e.nombre);
  return r;
}

// Reads the clock once and passes it down, so that expiry notes and filters in one view all use
// the same instant.
Elemento vista_equipos(const Panel& p) { return vista_equipos(p, ahora_unix()); }

Elemento vista_equipos(const Panel& p, std::uint64_t ahora) {
  const auto* r = p.estado.valor();
  if (!r) return {};
  telar::Columna c;
  c.espacio(14).ancho(Longitud::llenar());
  c.con(cabecera(*r));
  if (rol_delegado(*r)) {
    // For a delegate an empty alcance means the whole network, not an empty scope.
    const std::string acciones = texto_de_acciones(r->acciones);
    c.con(nota(r->alcance.empty() ? formato("Administras toda la red ({}).", {acciones})
                                  : formato("Administras los equipos con etiquetas {} ({}).",
                                            {texto_de_etiquetas(p, r->alcance), acciones})));
  }
  c.con(aviso_de_invitacion(p));
  c.con(filtros(p));
  c.con(barra_de_seleccion(p));
  const proto::EquipoApi* visto = nullptr;
  // The search covers the whole reply, so the detail panel stays open even if the filters hide its
  // row. If the device has left the reply, visto stays null and the list takes the full width.
  if (p.equipo_visto)
    for (const auto& e : r->equipos)
      if (e.equipo == *p.equipo_visto) {
        visto = &e;
        break;
      }
  Elemento lista = bloque(lista_de_equipos(p, ahora));
  if (visto)
    c.con(telar::fila(std::move(lista), vista_equipo(p, *visto, ahora)).espacio(24).ancho(Longitud::llenar()));
  else
    c.con(std::move(lista));
  return c;
}

}  // namespace panel
