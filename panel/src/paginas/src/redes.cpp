// Las redes de este equipo: la lista (con "Usar" y "Salir…"), unirse a otra
// con un código y crear una nueva; y la sección "Redes" que las reúne con la
// tarjeta de este equipo.
#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"
#include "proto/nombres.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;
using telar::Relleno;

// Gives the entries of this page one padding and one way to report edits. It returns the concrete
// entry type and not an Elemento so that a caller can go on adjusting it, as vista_unirse does to
// set a monospaced font for the code.
telar::EntradaTexto entrada(std::string marcador, std::string valor, std::function<telar::Mensaje(std::string)> f) {
  return telar::entrada_texto(std::move(marcador), std::move(valor)).relleno(Relleno(5)).al_escribir(std::move(f));
}

// A row has three possible controls: leave the active network, a plain note for one this device is
// no longer in, or switch to another. Operations identify the network by red.nombre; red.red is
// only shown in the second line.
Elemento fila_de_red(const Panel& p, const proto::RedEquipo& red) {
  telar::Fila nombre;
  nombre.espacio(8).alinear(Alineacion::Centro);
  nombre.con(red.activa ? texto_seminegrita(red.nombre, kLetraCuerpo) : texto_de(red.nombre, kLetraCuerpo));
  if (red.activa)
    nombre.con(telar::contenedor(Elemento(texto_de("Activa", kLetraPequena))).relleno(Relleno(2, 8)).estilo(estilo_insignia_activa));
  telar::Columna info;
  info.espacio(2).ancho(Longitud::llenar());
  info.con(Elemento(std::move(nombre)));
  // For a network the device has left, the detail line is dropped. In the others an empty equipo
  // is replaced by words: "red «casa» · este equipo: sin certificado vigente".
  if (!red.fuera)
    info.con(texto_tenue("red «" + red.red + "» · este equipo: " + (red.equipo.empty() ? "sin certificado vigente" : red.equipo),
                         kLetraPequena));
  Elemento control;
  // activa is tested before fuera, so an entry with both flags still offers "Salir…". Only the
  // active network has that button; to leave another one from here the user has to switch to it
  // first.
  if (red.activa) {
    control = boton_simple("Salir…", estilo_enlace_peligro,
                           p.ocupado ? std::nullopt
                                     : std::optional<MensajePanel>(MensajePanel::Pedir{Operacion::SalirDeRed{red.nombre}}));
  } else if (red.fuera) {
    control = con_color_tenue(texto_de("ya no estás en ella", kLetraPequena));
  } else {
    // Ejecutar carries the words of the order as separate elements, so a network name with spaces
    // stays one argument, together with the text that names the new active network. While the
    // panel is busy no message is passed.
    control = boton_simple("Usar", estilo_boton_secundario,
                           p.ocupado ? std::nullopt
                                     : std::optional<MensajePanel>(MensajePanel::Ejecutar{
                                           {"cambiar", red.nombre}, "Red activa: «" + red.nombre + "»."}));
  }
  return telar::contenedor(Elemento(telar::fila(Elemento(std::move(info)), std::move(control))
                                        .espacio(12)
                                        .alinear(Alineacion::Centro)
                                        .ancho(Longitud::llenar())))
      .relleno(Relleno(10, 0))
      .ancho(Longitud::llenar());
}

// An empty domain is accepted because the field is optional. The error text in vista_crear_red and
// the button in validar_red_nueva share this test, so they cannot disagree about what is valid.
bool dominio_refusado(const std::string& d) { return !d.empty() && !proto::dominio_valido(d); }

}  // namespace

// Before the first load it offers a button that sends CargarRedes instead of a waiting note, so
// the load starts when the user asks for it. Once loaded, errors and empty lists are left to
// vista_redes.
Elemento vista_cargando(const Panel& p) {
  if (!p.redes.cargada()) return boton_simple("Ver las redes de este equipo", estilo_boton_secundario, MensajePanel::CargarRedes{});
  return vista_redes(p);
}

// The checks go from not loaded, to failed, to empty. The list is dereferenced only after the
// first two have returned, so their order must be kept.
Elemento vista_redes(const Panel& p) {
  if (!p.redes.cargada()) return nota("Cargando…");
  if (const std::string* e = p.redes.error()) return texto_error(*e, kLetraCuerpo);
  const auto& redes = *p.redes.valor();
  if (redes.empty()) return nota("Este equipo no está en ninguna red.");
  telar::Columna col;
  col.ancho(Longitud::llenar());
  for (std::size_t i = 0; i < redes.size(); ++i) {
    // Separators go between rows only, so a single network shows none.
    if (i > 0) col.con(separador());
    col.con(fila_de_red(p, redes[i]));
  }
  return col;
}

// p.union_ decides between two screens: the form with its three entries while it is empty, the
// progress and outcome of the attempt once it is set. vista_uniendose supplies the matching button
// from the same field.
Elemento vista_unirse(const Panel& p) {
  telar::Columna col;
  col.espacio(10).ancho(Longitud::llenar());
  if (!p.union_) {
    col.con(telar::fila(con_color_tenue(texto_de("Con el código que te dio su administrador.", kLetraCuerpo)),
                        insignia_ayuda("Si te dio un archivo (para equipos sin conexión entre sí), en la terminal: «tavro "
                                       "red importar ARCHIVO». El nombre es el de este equipo en la red (por omisión, el "
                                       "de su sistema); la dirección solo hace falta si no se encuentran por internet."))
                .espacio(8)
                .alinear(Alineacion::Centro));
    // The typed text lives in the panel and is passed back in as the value, so each of these
    // entries shows what its own message last stored.
    col.con(Elemento(entrada("código de invitación", p.union_codigo,
                             [](std::string s) { return mensaje(MensajePanel::CodigoUnion{std::move(s)}); })
                         .fuente(telar::dibujo::Fuente{"monospace"})));
    // Una bajo otra: en la mitad de la columna del miembro, dos entradas
    // lado a lado cortaban «IP:PUERTO (opcional)».
    col.con(Elemento(entrada("nombre (opcional)", p.union_nombre,
                             [](std::string s) { return mensaje(MensajePanel::NombreUnion{std::move(s)}); })));
    col.con(Elemento(entrada("IP:PUERTO (opcional)", p.union_pista,
                             [](std::string s) { return mensaje(MensajePanel::PistaUnion{std::move(s)}); })));
    return col;
  }
  const UnionEnCurso& u = *p.union_;
  // The fingerprint is shown as soon as it exists and remains after the result arrives. It does
  // not depend on the outcome, since the administrator may need to compare it while approval is
  // pending.
  if (u.huella)
    col.con(telar::fila(con_color_tenue(texto_de("Huella de este equipo:", kLetraCuerpo)), texto_mono(*u.huella, kLetraTitulo))
                .espacio(8)
                .alinear(Alineacion::Centro));
  // A missing result means the attempt is still running and has to be tested first, because the
  // next branch dereferences it. A result without an error counts as success.
  if (!u.resultado)
    col.con(nota("Uniéndose… Si el código pide aprobación, el administrador debe comparar esa huella."));
  else if (u.resultado->error)
    col.con(texto_error(*u.resultado->error, kLetraCuerpo));
  else
    col.con(punto_con_texto(Tono::Bien, "Te uniste a la red."));
  return col;
}

// The button that goes with vista_unirse. During an attempt it reads "Cancelar" and after the
// result "Listo"; both send CerrarUnion, and only the text and style differ. With no attempt it is
// the "Unirse" button.
Elemento vista_uniendose(const Panel& p) {
  if (p.union_) {
    if (!p.union_->resultado)
      return boton_de("Cancelar", kLetraTitulo, estilo_boton_secundario).al_pulsar(mensaje(MensajePanel::CerrarUnion{}));
    return boton_de("Listo", kLetraTitulo, estilo_boton_principal).al_pulsar(mensaje(MensajePanel::CerrarUnion{}));
  }
  // Busy wins over an empty code and gives no reason, since the user has nothing to correct. Only
  // emptiness is checked here; a malformed code still sends Unirse.
  AccionBoton accion = p.ocupado                ? AccionBoton::inactiva()
                       : p.union_codigo.empty() ? AccionBoton::inactiva("Pega el código de invitación.")
                                                : AccionBoton::activa(MensajePanel::Unirse{});
  return boton_con_motivo(boton_de("Unirse", kLetraTitulo, estilo_boton_principal), std::move(accion));
}

// Draws the fields only; the button that sends them comes from validar_red_nueva, which reads the
// same two panel values.
Elemento vista_crear_red(const Panel& p) {
  telar::Columna dominio;
  dominio.espacio(4).ancho(Longitud::llenar());
  // The domain entry shares its row with the help badge and sits in its own column, so the error
  // text appears right under it and not after the whole form.
  dominio.con(telar::fila(entrada("dominio (opcional): internal", p.red_nueva_dominio,
                                  [](std::string s) { return mensaje(MensajePanel::DominioRedNueva{std::move(s)}); }),
                          insignia_ayuda(kAyudaDominio))
                  .espacio(8)
                  .alinear(Alineacion::Centro)
                  .ancho(Longitud::llenar()));
  if (dominio_refusado(p.red_nueva_dominio))
    dominio.con(texto_error("Debe ser «internal» o «home.arpa», o terminar en uno de ellos.", kLetraPequena));
  return telar::columna(nota("Este equipo será su administrador."),
                        entrada("nombre: casa, oficina…", p.red_nueva_nombre,
                                [](std::string s) { return mensaje(MensajePanel::NombreRedNueva{std::move(s)}); }),
                        std::move(dominio))
      .espacio(10)
      .ancho(Longitud::llenar());
}

// Reports one obstacle at a time, the name before the domain. With no name and "casa.com" as
// domain it says "Escribe un nombre."; once a name is typed it says "Revisa el dominio.". An empty
// domain passes and reaches CrearRed as an empty string.
Elemento validar_red_nueva(const Panel& p) {
  AccionBoton accion = p.ocupado                              ? AccionBoton::inactiva()
                       : p.red_nueva_nombre.empty()           ? AccionBoton::inactiva("Escribe un nombre.")
                       : dominio_refusado(p.red_nueva_dominio) ? AccionBoton::inactiva("Revisa el dominio.")
                                                              : AccionBoton::activa(MensajePanel::Pedir{
                                                                    Operacion::CrearRed{p.red_nueva_nombre, p.red_nueva_dominio}});
  return boton_con_motivo(boton_de("Crear", kLetraTitulo, estilo_boton_principal), std::move(accion));
}

Elemento vista_redes_de_este_equipo(const Panel& p) {
  // A set p.union_ blocks both forms even when its result has already arrived, so a finished
  // attempt has to be closed before another form can be opened.
  const bool libre = !p.union_ && !p.ocupado;
  // Turns that condition into the optional message both buttons take: nothing when not free, the
  // form to open otherwise. It captures by reference, which is fine because it is called only
  // while this view is being built.
  auto abrir = [&](Formulario f) -> std::optional<MensajePanel> {
    if (!libre) return std::nullopt;
    return MensajePanel::AbrirFormulario{f};
  };
  // The list goes inside a block whatever vista_redes returns, so the loading note, an error or
  // the empty-list note appear in the same frame as the rows.
  return telar::columna(telar::fila(titulo_de_pagina("Redes de este equipo"), telar::espacio_horizontal(),
                                    boton_simple("Unirse a una red…", estilo_boton_secundario, abrir(Formulario::Unirse)),
                                    boton_simple("Crear una red…", estilo_boton_secundario, abrir(Formulario::CrearRed)))
                            .espacio(10)
                            .alinear(Alineacion::Centro)
                            .ancho(Longitud::llenar()),
                        nota("Un equipo puede estar en varias redes, pero usa una a la vez."),
                        bloque(vista_redes(p)), vista_este_equipo(p))
      .espacio(12)
      .ancho(Longitud::llenar());
}

}  // namespace panel
