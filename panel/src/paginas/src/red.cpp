// "Esta red": quién es la red (nombre, direcciones, ids), su dominio y cómo
// cambiarlo, el respaldo en papel de la llave raíz con su confirmación, el
// cambio de la llave de la red y las órdenes que solo da la terminal.
#include "paginas/cabecera.hpp"
#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"
#include "panel/palabras.hpp"
#include "panel/textos.hpp"
#include "proto/nombres.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;
using telar::Relleno;

// Gives each section of the page the same padding and full width, so vista_red can stack them
// without the sections setting their own outer margins.
Elemento bloque_de_red(Elemento columna) {
  return telar::contenedor(std::move(columna)).relleno(Relleno(14, 0)).ancho(Longitud::llenar());
}

// Binary ids are turned into hexadecimal before they reach the copyable rows, so what is copied is
// the same text that is shown.
Elemento identidad(const proto::RespuestaApi& r) {
  const std::string ipv4 = r.ipv4_prefijo >= 1 && r.ipv4_prefijo <= 30
                               ? ipv4_con_puntos(r.ipv4_red) + "/" + std::to_string(r.ipv4_prefijo)
                               : "sin IPv4";
  return telar::columna(texto_seminegrita("Red «" + r.red + "»", kLetraTitulo), fila_direccion("IPv6", r.prefijo_ipv6),
                        fila_direccion("IPv4", ipv4), fila_valor_copiable("Id de la red", hexadecimal(r.id_red)),
                        fila_valor_copiable("Llave raíz (pública)", hexadecimal(r.raiz)))
      .espacio(8)
      .ancho(Longitud::llenar());
}

// Keeps no text of its own: the entry shows p.dominio_nuevo, each edit sends DominioNuevo, and the
// button and the error below are worked out again from that value on each build.
Elemento dominio(const Panel& p, const proto::RespuestaApi& r) {
  const std::string& nuevo = p.dominio_nuevo;
  // The order of the cases matters. Busy or empty comes first and gives no reason; then the domain
  // already in use, which explains itself; then a valid one, which enables the request. With
  // "internal" in use, typing "internal" gives "Es el que ya tiene." although it is valid. An
  // invalid domain carries no reason here because the red text under the entry already gives it.
  AccionBoton accion = p.ocupado || nuevo.empty()      ? AccionBoton::inactiva()
                       : nuevo == r.dominio            ? AccionBoton::inactiva("Es el que ya tiene.")
                       : proto::dominio_valido(nuevo)  ? AccionBoton::activa(MensajePanel::Pedir{Operacion::CambiarDominio{nuevo}})
                                                       : AccionBoton::inactiva();
  telar::Columna col;
  col.espacio(10).ancho(Longitud::llenar());
  col.con(encabezado_de_seccion("Dominio", kAyudaDominio));
  col.con(texto_tenue("Los equipos se llaman NOMBRE." + r.dominio + ".", kLetraCuerpo));
  // The current domain is passed as the entry's placeholder and not as its value, so the entry
  // starts empty and the button inactive until something is typed.
  col.con(telar::fila(Elemento(telar::entrada_texto(r.dominio, nuevo)
                                   .ancho(Longitud::fija(240))
                                   .relleno(Relleno(5))
                                   .al_escribir([](std::string s) { return mensaje(MensajePanel::DominioNuevo{std::move(s)}); })),
                      boton_con_motivo(boton_de("Cambiar…", kLetraCuerpo, estilo_boton_secundario), std::move(accion)))
              .espacio(10)
              .alinear(Alineacion::Centro));
  // An empty entry is not an error, only a form not yet filled in. The busy flag is not consulted,
  // so the message stays in place while an operation runs.
  if (!nuevo.empty() && !proto::dominio_valido(nuevo))
    col.con(texto_error("Debe ser «internal» o «home.arpa», o terminar en uno de ellos.", kLetraPequena));
  return col;
}

// La confirmación del respaldo: sin ocupar, justo dos posiciones dentro de
// las palabras y cada palabra escrita (recortada y en minúsculas) igual a la
// de su posición.
bool respaldo_comprobado(const Panel& p, const RespaldoEnPantalla& resp) {
  if (p.ocupado) return false;
  const auto& palabras = resp.palabras.palabras;
  const auto& pos = resp.palabras.comprobar;
  if (pos.size() != 2) return false;
  for (std::size_t i = 0; i < 2; ++i) {
    // Positions count from 1, as the user counts on paper, so 34 is the last valid one in a list
    // of 34 words and reads index 33. The range has to be checked before the next line: a 0 would
    // wrap around when 1 is subtracted and index far outside the list.
    if (pos[i] < 1 || pos[i] > palabras.size()) return false;
    // Only the typed word is normalised; the word in the list is compared as it is. Entry i
    // belongs to position i, the same pairing respaldo_visible uses when it draws the two entries.
    if (recortado_en_minusculas(resp.comprobacion[i].vista()) != palabras[pos[i] - 1]) return false;
  }
  return true;
}

// The view for when no words are on screen. Its button only requests RespaldarLlave; vista_red
// changes to respaldo_visible once p.respaldo is set.
Elemento respaldo_oculto(const Panel& p, const proto::RespuestaApi& r) {
  telar::Columna textos;
  textos.espacio(6).ancho(Longitud::llenar());
  textos.con(texto_seminegrita("Respaldo en papel", kLetraTitulo));
  textos.con(texto_tenue("La llave raíz en 34 palabras: si se pierde este equipo, con ellas se recupera la red.", kLetraCuerpo));
  // The warning depends on the network's state and not on whether the words were shown, so hiding
  // them without confirming does not by itself remove it.
  if (r.respaldo_pendiente)
    textos.con(texto_error("Aún no está confirmado: sin él, si este equipo se pierde, la red ya no se podrá administrar.",
                           kLetraCuerpo));
  return telar::fila(Elemento(std::move(textos)), boton_simple("Ver las palabras…", estilo_boton_secundario,
                                                                si_libre(p, MensajePanel::Pedir{Operacion::RespaldarLlave{}})))
      .espacio(12)
      .alinear(Alineacion::Centro)
      .ancho(Longitud::llenar());
}

// Pads one-digit numbers with a space so the dots line up in the monospaced column: 7 gives " 7."
// and 13 gives "13.".
std::string dos_cifras(std::size_t n) { return (n < 10 ? " " : "") + std::to_string(n) + "."; }

// Draws the words, the two check entries and the buttons from resp. Nothing is stored here: each
// typed word goes out as a message and comes back through resp.comprobacion.
Elemento respaldo_visible(const Panel& p, const RespaldoEnPantalla& resp) {
  const auto& palabras = resp.palabras.palabras;
  const auto& pos = resp.palabras.comprobar;
  telar::Columna lineas;
  lineas.espacio(4);
  // Six words a line. With 34 words the lines start at 0, 6, 12, 18, 24 and 30, and the last one
  // holds four because the inner loop stops at the end of the list.
  for (std::size_t i = 0; i < palabras.size(); i += 6) {
    std::string linea;
    for (std::size_t k = i; k < std::min(palabras.size(), i + 6); ++k) {
      if (k > i) linea += ' ';
      linea += palabras[k];
    }
    // The label is the number of the line's first word, i + 1, so the lines read 1, 7, 13 and so
    // on, and the user can count from there to the position asked for.
    lineas.con(telar::fila(telar::contenedor(Elemento(con_color_tenue(texto_mono(dos_cifras(i + 1), kLetraPequena))))
                               .ancho(Longitud::fija(36)),
                           texto_mono(std::move(linea), kLetraTitulo))
                   .alinear(Alineacion::Centro));
  }
  // The question needs exactly two positions, the same condition respaldo_comprobado sets. With
  // another count the text only asks to write the words down, and the confirm button has no
  // action.
  const std::string pregunta =
      pos.size() == 2 ? "Para confirmar que las escribiste, escribe desde tu papel la palabra " + std::to_string(pos[0]) +
                            " y la " + std::to_string(pos[1]) + "."
                      : "Escríbelas en papel.";
  telar::Fila comprobar;
  comprobar.espacio(12);
  // Stops at the shorter of the two counts, so neither pos nor the pair of typed words is read
  // past what the check uses.
  for (std::size_t i = 0; i < std::min<std::size_t>(pos.size(), 2); ++i)
    comprobar.con(Elemento(telar::entrada_texto("palabra " + std::to_string(pos[i]), resp.comprobacion[i].texto())
                               .tamano(kLetraCuerpo)
                               .ancho(Longitud::fija(180))
                               .relleno(Relleno(5))
                               .al_escribir([i](std::string s) {
                                 // i is captured by value because the callback runs after the loop
                                 // has ended; it tells which of the two words changed. The typed
                                 // text is wrapped in TextoSecreto straight away and travels in
                                 // the message in that form.
                                 return mensaje(MensajePanel::PalabraComprobar{i, TextoSecreto(std::move(s))});
                               })));
  auto confirmar = boton_de("Confirmar", kLetraTitulo, estilo_boton_principal);
  // The press action is attached only when both words match and the panel is free; otherwise the
  // button is drawn without one. "Ocultar sin confirmar" is always attached, so the words can be
  // hidden at any moment.
  if (respaldo_comprobado(p, resp)) confirmar.al_pulsar(mensaje(MensajePanel::ConfirmarRespaldo{}));
  return telar::columna(
             texto_seminegrita("Respaldo de la llave raíz", kLetraTitulo),
             texto_error("Quien tenga estas palabras controla la red. Escríbelas en papel; no las copies ni les hagas captura.",
                         kLetraCuerpo),
             std::move(lineas), separador(), texto_tenue(pregunta, kLetraCuerpo), std::move(comprobar),
             telar::fila(telar::espacio_horizontal(),
                         boton_de("Ocultar sin confirmar", kLetraTitulo, estilo_boton_secundario)
                             .al_pulsar(mensaje(MensajePanel::CerrarRespaldo{})),
                         std::move(confirmar))
                 .espacio(12)
                 .ancho(Longitud::llenar()))
      .espacio(12)
      .ancho(Longitud::llenar());
}

// The button opens the CambiarLlave form and does not start the change, so pressing it alone
// leaves the key as it was.
Elemento cambio_de_llave(const Panel& p) {
  return telar::fila(telar::columna(texto_seminegrita("Cambiar la llave de la red", kLetraTitulo),
                                    texto_tenue("Si se filtró la llave raíz o se robó un equipo: una llave nueva, y la "
                                                "vieja deja de valer.",
                                                kLetraCuerpo))
                         .espacio(6)
                         .ancho(Longitud::llenar()),
                     boton_simple("Cambiar la llave…", estilo_boton_secundario,
                                  si_libre(p, MensajePanel::AbrirFormulario{Formulario::CambiarLlave})))
      .espacio(12)
      .alinear(Alineacion::Centro)
      .ancho(Longitud::llenar());
}

Elemento ordenes_de_terminal(const Panel& p) {
  telar::Columna col;
  col.espacio(12).ancho(Longitud::llenar());
  // The open or closed state lives in p.ver_ordenes. The button sends the opposite of the current
  // value, so the same button opens and closes the section, and its arrow follows that value.
  col.con(telar::boton(Elemento(texto_de(p.ver_ordenes ? "▾ Órdenes de terminal" : "▸ Órdenes de terminal", kLetraCuerpo)))
              .relleno(telar::Relleno(0))
              .estilo(estilo_texto)
              .al_pulsar(mensaje(MensajePanel::MostrarOrdenes{!p.ver_ordenes})));
  if (!p.ver_ordenes) return col;
  // Pairs of explanation and command, built once on first use and only read afterwards. Words in
  // capitals such as ID or NOMBRE are for the user to replace. The doubled backslashes are C++
  // escapes and appear as single ones on screen.
  static const std::pair<const char*, const char*> entradas[] = {
      {"Dar de alta un equipo sin conexión entre ambos: en el nuevo «tavro llave --nueva»; aquí, con ese id:",
       "tavro red emitir ID --nombre NOMBRE --salida equipo.tavro"},
      {"Y en el equipo nuevo:", "tavro red importar equipo.tavro"},
      {"Copiar el estado de la red a un archivo:", "tavro red exportar --salida estado.tavro"},
      {"La llave sin frase del equipo vigilante (en ese equipo):",
       "tavro admin llave C:\\ProgramData\\Tavro\\datos\\control.llave --sin-frase"},
      {"Con otra llave o configuración (--raiz, --firmante, --config, --nueva RUTA):", "tavro ayuda"},
  };
  telar::Columna abiertas;
  abiertas.espacio(10).ancho(Longitud::llenar());
  abiertas.con(telar::fila(con_color_tenue(texto_de("Por qué solo en la terminal", kLetraPequena)),
                           insignia_ayuda("Trabajan con archivos en rutas que eliges tú, en una terminal de administrador. "
                                          "El panel no lo hace: así, una autorización que pide el panel nunca sirve para "
                                          "leer o escribir archivos cualesquiera."))
                   .espacio(8)
                   .alinear(Alineacion::Centro));
  // Each command goes to a copyable line and nothing here runs it. A new command needs only
  // another pair in the array.
  for (const auto& [etiqueta, orden] : entradas)
    abiertas.con(telar::columna(texto_tenue(etiqueta, kLetraPequena), linea_copiable(orden)).espacio(4).ancho(Longitud::llenar()));
  col.con(Elemento(std::move(abiertas)));
  return col;
}

}  // namespace

// Without a state only the loading note is returned, because identidad, dominio and
// respaldo_oculto take the response by reference and need it to exist.
Elemento vista_red(const Panel& p) {
  const auto* r = p.estado.valor();
  if (!r) return nota("Cargando…");
  // The backup section has two faces in the same place: the words when p.respaldo holds them, the
  // invitation to view them otherwise. The other sections do not depend on that choice.
  return telar::columna(titulo_de_pagina("Esta red"), bloque_de_red(identidad(*r)), bloque_de_red(dominio(p, *r)),
                        bloque_de_red(p.respaldo ? respaldo_visible(p, *p.respaldo) : respaldo_oculto(p, *r)),
                        bloque_de_red(cambio_de_llave(p)), bloque_de_red(ordenes_de_terminal(p)))
      .espacio(8)
      .ancho(Longitud::llenar());
}

}  // namespace panel
