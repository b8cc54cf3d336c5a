// La pestaña "Avanzado" de la política: el catálogo de etiquetas, lo que ven
// los miembros, los ajustes de red, la versión mínima y el equipo vigilante.
// Cada cambio pide una operación de política; las entradas solo guardan lo
// escrito.
#include "paginas/equipos.hpp"
#include "paginas/listas.hpp"
#include "paginas/piezas.hpp"
#include "paginas/politica.hpp"
#include "paginas/textos_de_reglas.hpp"
#include "proto/version_texto.hpp"
#include "tavro/textos_fijos.hpp"
#include "tavro/unicode.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;
using telar::Relleno;
using C = proto::CambioPolitica;

// Turns an optional change into the state of a button. It is active only when the panel is free
// and there is a change to ask for. An empty cambio is how callers say that what was typed is not
// usable yet, with motivo as the explanation.
AccionBoton accion_de(const Panel& p, std::optional<C> cambio, std::string motivo = {}) {
  // While the panel is busy the reason is dropped, because the input is not what blocks the
  // button.
  if (p.ocupado || !cambio) return AccionBoton::inactiva(p.ocupado ? std::string() : std::move(motivo));
  return AccionBoton::activa(MensajePanel::Pedir{Operacion::CambiarPolitica{std::move(*cambio)}});
}

// Builds a bar where option i, a label and whether it is selected, sends change i. The two lists
// are matched by position and cambios is indexed without a check, so it needs at least as many
// entries as opciones, in the same order.
Elemento barra(const Panel& p, std::vector<std::pair<std::string, bool>> opciones, std::vector<C> cambios) {
  std::vector<OpcionBarra> o;
  for (std::size_t i = 0; i < opciones.size(); ++i)
    o.push_back({std::move(opciones[i].first), opciones[i].second, pedir_cambio_si_libre(p, std::move(cambios[i]))});
  return barra_de_opciones(std::move(o));
}

// Shows the catalogue as chips and a field to add one tag. A null pol counts as an empty
// catalogue, so the first tag can still be requested.
Elemento bloque_etiquetas(const Panel& p, const proto::Politica* pol) {
  telar::Columna c;
  c.espacio(10).ancho(Longitud::llenar());
  c.con(encabezado_de_seccion("Etiquetas de la red", "Las etiquetas agrupan equipos para las reglas de acceso. Se asignan "
                                                     "a cada equipo en la lista de Equipos."));
  if (!pol || pol->etiquetas.empty()) {
    c.con(texto_tenue("Sin etiquetas definidas. Añade las primeras abajo.", kLetraCuerpo));
  } else {
    telar::FilaPartida chips;
    chips.espacio(6).espacio_lineas(6).ancho(Longitud::llenar());
    for (const auto& e : pol->etiquetas)
      chips.con(telar::contenedor(Elemento(con_color_tenue(texto_de(e.nombre, kLetraPequena))))
                    .relleno(Relleno(3, 10))
                    .estilo([](const Tema& t) {
                      // The colour is read from the theme passed to the style function, so the
                      // chips follow whichever theme is in use.
                      telar::AspectoCaja a;
                      a.fondo = telar::dibujo::Fondo::de_color(t.extendida.fondo.fuerte.color);
                      a.borde.radios = {12, 12, 12, 12};
                      return a;
                    }));
    c.con(std::move(chips));
  }
  // The checks and the request use the trimmed text, while the field below keeps showing exactly
  // what was typed.
  const std::string nueva(::tavro::unicode::recortar(p.etiqueta_nueva));
  // Starts inactive with no reason. It stays that way for an empty name or a busy panel, where
  // there is nothing to explain.
  AccionBoton accion = AccionBoton::inactiva();
  if (!nueva.empty() && !p.ocupado) {
    bool existe = false;
    // The match is exact, so "Ventas" and "ventas" count as two different tags here.
    if (pol)
      for (const auto& e : pol->etiquetas) existe |= e.nombre == nueva;
    // A duplicate blocks the button and names the tag that exists. Otherwise the change carries
    // just the new name, not the whole catalogue.
    accion = existe ? AccionBoton::inactiva(formato("«{}» ya existe.", {nueva}))
                    : AccionBoton::activa(MensajePanel::Pedir{Operacion::CambiarPolitica{C{C::EtiquetasRed{{nueva}}}}});
  }
  c.con(telar::fila(telar::entrada_texto("nombre-etiqueta", p.etiqueta_nueva)
                        .al_escribir([](std::string s) { return mensaje(MensajePanel::EtiquetaNueva{std::move(s)}); })
                        .tamano(kLetraCuerpo)
                        .ancho(Longitud::fija(220)),
                    boton_con_motivo(boton_de("Añadir etiqueta", kLetraCuerpo, estilo_boton_secundario), std::move(accion)))
            .espacio(10)
            .alinear(Alineacion::Centro));
  return bloque(std::move(c));
}

// Two switches over the current settings. The first one crosses two opposite senses: the setting
// says "hide" and the change says "visible", so ocultar_equipos = false selects "La ven", whose
// change is EquiposVisibles{true}. Keep that inversion in mind when reordering the options.
Elemento bloque_miembros(const Panel& p, const proto::Ajustes& a) {
  return bloque(
      telar::columna(
          texto_seminegrita("Lo que ven los miembros", kLetraTitulo),
          fila_de_ajuste("Lista de equipos", "Para flotas grandes: cada miembro ve solo su propio equipo.",
                         barra(p, {{"La ven", !a.ocultar_equipos}, {"Solo el suyo", a.ocultar_equipos}},
                               {C{C::EquiposVisibles{true}}, C{C::EquiposVisibles{false}}})),
          fila_de_ajuste("Equipos de empresa",
                         "Gestionada: los miembros ven un panel mínimo y no pueden salir, cambiar de red, unirse a otra ni "
                         "crear una. Libre: cada miembro decide en qué redes está.",
                         barra(p, {{"Libres", !a.gestionada}, {"Gestionados", a.gestionada}},
                               {C{C::Gestionada{false}}, C{C::Gestionada{true}}})))
          .espacio(12)
          .ancho(Longitud::llenar()));
}

// Splits the typed text on commas and spaces and drops empty pieces. For "a, b" the comma closes
// "a", the space finds nothing pending, and the added comma closes "b", giving two entries. Empty
// text, or text made only of separators, gives an empty list. The form of each address is not
// checked here.
std::vector<std::string> relays_escritos(const std::string& texto) {
  std::vector<std::string> r;
  std::string actual;
  // The extra comma closes the last piece, which would otherwise be lost when the text does not
  // end in a separator.
  for (char c : texto + ",") {
    if (c == ',' || c == ' ') {
      if (!actual.empty()) r.push_back(std::move(actual));
      // Needed after the move too: a moved-from string is valid but its content is unspecified, so
      // it must be emptied before it is filled again.
      actual.clear();
    } else {
      actual += c;
    }
  }
  return r;
}

// Mixes two sources that must not be confused: a and pol hold the policy in force and decide which
// options look selected, while p holds drafts still being typed. A draft reaches the policy only
// through its own button.
Elemento bloque_ajustes(const Panel& p, const proto::Politica* pol, const proto::Ajustes& a) {
  using M = proto::ModoRelayRed;
  const int modo = static_cast<int>(a.relay_modo);
  // Only modes 0 to 3 are known to this page. Any other value, say 7, is shown as 0, "Cada
  // equipo", instead of leaving the bar with nothing selected.
  const int relay = modo > 3 || modo < 0 ? 0 : modo;
  const std::string publicos = "Los públicos (" + std::string(::tavro::textos::RELAYS_POR_OMISION) + ")";
  const auto relays = relays_escritos(p.relays_propios);
  telar::Columna propios;
  propios.espacio(4);
  // "Usar estos" has a change to send only when at least one address was typed. No reason is
  // passed, so with an empty field it is simply inactive.
  propios.con(telar::fila(telar::entrada_texto("Los tuyos: https://relay.ejemplo.org …", p.relays_propios)
                              .al_escribir([](std::string s) { return mensaje(MensajePanel::RelaysPropios{std::move(s)}); })
                              .tamano(kLetraCuerpo)
                              .ancho(Longitud::fija(360)),
                          boton_con_motivo(boton_de("Usar estos", kLetraCuerpo, estilo_boton_secundario),
                                           accion_de(p, relays.empty() ? std::nullopt
                                                                      : std::optional<C>(C{C::Relay{M::Propios, relays}}))))
                  .espacio(10)
                  .alinear(Alineacion::Centro));
  // Mode 3 has no option in the bar below, so there none looks selected. This line is what tells
  // the reader that the network uses its own relays, and which ones. They come from the policy,
  // not from the text field above.
  if (relay == 3) {
    std::string lista;
    for (const auto& r : a.relays) lista += (lista.empty() ? "" : ", ") + r;
    propios.con(texto_tenue(formato("Ahora, los tuyos: {}", {lista}), kLetraPequena));
  }
  // Not clamped like the relay mode, because the bar below treats everything except 1 and 2 as
  // "Cada equipo".
  const int desc = static_cast<int>(a.descubrimiento);
  // With no policy document the answer is "No".
  const bool cerrar = pol && pol->solo_cerrar_local;
  // La versión mínima.
  std::optional<C> fijar;
  // Filled only when there is text that does not parse. An empty field leaves both fijar and this
  // reason empty, so the button is inactive and nobody is scolded before typing.
  std::string motivo_fijar;
  if (auto v = proto::analizar_version(p.version_minima); v.ok())
    fijar = C{C::VersionMinima{*v, p.excluir_viejas}};
  else if (!p.version_minima.empty())
    motivo_fijar = "Con la forma X.Y.Z.";
  telar::Fila actual;
  actual.espacio(10).alinear(Alineacion::Centro);
  // Describes the minimum in force, taken from the policy, whatever is being typed in the field
  // next to it.
  if (a.version_minima) {
    const std::string v = proto::mostrar_version(*a.version_minima);
    actual.con(con_color_tenue(texto_de(a.excluir_viejas ? formato("Ahora: {} (se corta a los más viejos).", {v})
                                                          : formato("Ahora: {} (a los más viejos solo se les avisa).", {v}),
                                        kLetraPequena)));
    auto quitar = boton_de("Quitar la mínima", kLetraPequena, estilo_enlace);
    // An empty version means "no minimum", and the cut-off flag goes back to false with it. While
    // the panel is busy there is no message, so the button is added without a press handler.
    if (auto m = pedir_cambio_si_libre(p, C{C::VersionMinima{std::nullopt, false}})) quitar.al_pulsar(telar::Mensaje(std::move(*m)));
    actual.con(std::move(quitar));
  } else {
    actual.con(con_color_tenue(texto_de("Ahora: cualquier versión.", kLetraPequena)));
  }
  Elemento version =
      telar::columna(telar::fila(telar::entrada_texto("X.Y.Z", p.version_minima)
                                     .al_escribir([](std::string s) { return mensaje(MensajePanel::VersionMinima{std::move(s)}); })
                                     .tamano(kLetraCuerpo)
                                     .ancho(Longitud::fija(100)),
                                 telar::casilla("cortar a los más viejos", p.excluir_viejas)
                                     .tamano_texto(kLetraCuerpo)
                                     .al_cambiar([](bool si) { return mensaje(MensajePanel::ExcluirViejas{si}); }),
                                 boton_con_motivo(boton_de("Fijar", kLetraCuerpo, estilo_boton_secundario),
                                                  accion_de(p, fijar, motivo_fijar)))
                         .espacio(10)
                         .alinear(Alineacion::Centro),
                     std::move(actual))
          .espacio(4);
  // In each bar the options and the changes are written in the same order because barra pairs them
  // by position. An option added to one list needs its change at the same place in the other.
  return bloque(
      telar::columna(
          encabezado_de_seccion("Ajustes de red",
                                "Mandan sobre el tavro.conf de cada equipo. «Cada equipo» deja que lo decida su archivo."),
          fila_de_ajuste("Servidores intermedios",
                         "Si dos equipos no pueden conectar directamente (p. ej. detrás de routers estrictos), el tráfico "
                         "pasa cifrado por un servidor intermedio (un «relay»): más lento, pero llega. «Cada equipo» lo deja "
                         "a su tavro.conf.",
                         barra(p, {{"Cada equipo", relay == 0}, {publicos, relay == 1}, {"Ninguno: solo directa", relay == 2}},
                               {C{C::Relay{M::Local, {}}}, C{C::Relay{M::PorOmision, {}}}, C{C::Relay{M::Ninguno, {}}}})),
          std::move(propios),
          fila_de_ajuste("Buscar en la red local",
                         "Los equipos de la misma red local (LAN) se encuentran entre sí directamente, sin pasar por internet.",
                         barra(p, {{"Cada equipo", desc != 1 && desc != 2}, {"Sí", desc == 1}, {"No", desc == 2}},
                               {C{C::Descubrimiento{proto::ModoDescubrimiento::Local}},
                                C{C::Descubrimiento{proto::ModoDescubrimiento::Si}},
                                C{C::Descubrimiento{proto::ModoDescubrimiento::No}}})),
          fila_de_ajuste("Cada equipo puede cerrarse más",
                         "Con «Sí», cada equipo puede aceptar menos de lo que dice esta política, con «politica_local» en "
                         "su tavro.conf. Nunca más.",
                         barra(p, {{"No", !cerrar}, {"Sí", cerrar}}, {C{C::Local{false}}, C{C::Local{true}}})),
          fila_de_ajuste("Versión mínima de Tavro",
                         "Los equipos con una versión anterior reciben un aviso; si marcas «cortar», además dejan de "
                         "conectar hasta que se actualicen.",
                         std::move(version)))
          .espacio(14)
          .ancho(Longitud::llenar()));
}

// Shows which device keeps watch, when its last signal came and how to set it up. The device comes
// from the policy settings, while the signal data comes from the service's answer.
Elemento bloque_vigilante(const Panel& p, const proto::RespuestaApi& s, const proto::Ajustes& a, std::uint64_t ahora) {
  // The label is refined in steps: "Ninguno" when no device is set, the identifier in hexadecimal
  // when one is set, and its name if it is found in the device list. A device that is missing from
  // that list therefore still shows as something recognisable.
  std::string actual = "Ninguno";
  if (!a.control.empty()) {
    actual = hexadecimal(a.control);
    for (const auto& e : s.equipos)
      if (e.equipo == a.control) {
        actual = e.nombre;
        break;
      }
  }
  telar::Fila equipo;
  equipo.espacio(10).alinear(Alineacion::Centro);
  equipo.con(con_color_tenue(texto_de("Equipo:", kLetraCuerpo)));
  // While an operation is running the selector gives way to plain text, so no second change can be
  // started from it.
  if (p.ocupado) equipo.con(texto_de(actual, kLetraCuerpo));
  else equipo.con(lista_vigilante(p, actual));
  // Zero means that no signal has ever come and must be caught here. Passed on to edad_de_senal,
  // it would read as a signal sent in 1970, thousands of days ago.
  equipo.con(con_color_tenue(texto_de(s.latido == 0 ? std::string("Aún no llega ninguna señal suya.")
                                                    : formato("Última señal: {}.", {edad_de_senal(s.latido, ahora)}),
                                      kLetraPequena)));
  telar::Columna c;
  c.espacio(12).ancho(Longitud::llenar());
  c.con(encabezado_de_seccion(
      "Equipo vigilante (opcional)",
      "Un equipo siempre encendido que renueva los certificados, envía cada 5 minutos una señal firmada (si deja de llegar, "
      "los equipos saben que pueden estar aislados) y junta la auditoría de todos. En la terminal se llama «nodo de "
      "control». Necesita una llave de administrador sin frase: se crea en la terminal de ese equipo (va en «control_llave» "
      "de su tavro.conf) y se delega en «Administradores»."));
  c.con(std::move(equipo));
  c.con(texto_tenue("Su llave sin frase, en la terminal de ese equipo:", kLetraPequena));
  c.con(linea_copiable("tavro admin llave C:\\ProgramData\\Tavro\\datos\\control.llave --sin-frase"));
  // The alarm depends on its own flag and not on the age shown above, so this page sets no time
  // limit for the signal.
  if (s.sin_latido)
    c.con(punto_con_texto(Tono::Mal,
                          "No llega su señal: este equipo puede estar aislado, o el equipo vigilante está apagado."));
  return bloque(std::move(c));
}

}  // namespace

// Turns the gap between two Unix times, in seconds, into words, rounding down to the largest unit
// that fits. So 59 is "less than a minute", 3599 gives 59 min, 3600 gives 1 h and 200000 gives 2
// days. The limits must be tested from smallest to largest.
std::string edad_de_senal(std::uint64_t latido, std::uint64_t ahora) {
  // A signal dated ahead of this clock counts as age 0. The subtraction is unsigned and would
  // otherwise wrap to an enormous age.
  const std::uint64_t edad = ahora > latido ? ahora - latido : 0;
  if (edad < 60) return "hace menos de un minuto";
  if (edad < 3600) return formato("hace {} min", {std::to_string(edad / 60)});
  if (edad < 86400) return formato("hace {} h", {std::to_string(edad / 3600)});
  return formato("hace {} días", {std::to_string(edad / 86400)});
}

// Reads the clock once and hands it to the version below, which does the work.
Elemento vista_avanzado(const Panel& p) { return vista_avanzado(p, ahora_unix()); }

Elemento vista_avanzado(const Panel& p, std::uint64_t ahora) {
  static const proto::RespuestaApi vacia;
  static const proto::Ajustes sin_ajustes;
  const proto::RespuestaApi& s = p.estado.valor() ? *p.estado.valor() : vacia;
  // Points into the state held by p, so it is valid only while that state is not replaced. It is
  // null when the answer has no policy document, and the blocks that receive it check for that.
  const proto::Politica* pol = s.politica_doc ? &*s.politica_doc : nullptr;
  const proto::Ajustes& a = pol && pol->ajustes ? *pol->ajustes : sin_ajustes;
  return telar::columna(bloque_etiquetas(p, pol), bloque_miembros(p, a), bloque_ajustes(p, pol, a),
                        bloque_vigilante(p, s, a, ahora))
      .espacio(12)
      .ancho(Longitud::llenar());
}

}  // namespace panel
