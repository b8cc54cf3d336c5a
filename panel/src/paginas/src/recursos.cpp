// La página de los recursos: los aparatos sin Tavro a los que se llega vía
// IPv4 por una pasarela, lo que la pasarela dice de ellos, declarar y quitar.
#include <algorithm>
#include <array>

#include "paginas/cabecera.hpp"
#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"
#include "paginas/unir.hpp"
#include "tavro/direccion_ip.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;
using telar::Relleno;

// The missing observation is tested first, so r.visto is never dereferenced while empty. Tones
// follow what is known: green for an answer, red for a named failure, grey when nothing has been
// reported or checked. The caller unpacks the pair into the dot's tone and its text.
std::pair<Tono, std::string> estado_de(const proto::RecursoApi& r) {
  if (!r.visto) return {Tono::Apagado, "sin datos de la pasarela"};
  switch (r.visto->estado) {
    case proto::EstadoRecurso::Responde: return {Tono::Bien, "responde"};
    case proto::EstadoRecurso::NoResponde: return {Tono::Mal, "no responde"};
    case proto::EstadoRecurso::SinRuta: return {Tono::Mal, "la pasarela no tiene ruta a él"};
    case proto::EstadoRecurso::SinIpv4: return {Tono::Mal, "la pasarela no tiene IPv4 de Tavro"};
    case proto::EstadoRecurso::NoPuedeSerlo: return {Tono::Mal, "la pasarela no puede serlo (solo Linux)"};
    // Catches each state not listed above; it stays grey because no failure has been established.
    default: return {Tono::Apagado, "sin comprobar"};
  }
}

// Each row is laid out on its own, so the columns line up between rows only because the status is
// fixed at 260 and the button at 90, while the text column takes the remaining width. Changing one
// of those widths moves that column in the whole list.
Elemento fila_de_recurso(const Panel& p, const proto::RespuestaApi& s, const proto::RecursoApi& r) {
  telar::Columna datos;
  datos.espacio(4).ancho(Longitud::llenar());
  // The full name is the resource's name plus the network's domain: "nas" in "internal" reads
  // "nas.internal".
  datos.con(texto_seminegrita(r.nombre + "." + s.dominio, kLetraCuerpo));
  datos.con(texto_mono(formato("{} → {}  vía IPv4 por «{}»", {r.ipv4, r.direccion, r.pasarela_nombre}), kLetraPequena));
  if (!r.etiquetas.empty()) datos.con(texto_tenue(texto_de_etiquetas(p, r.etiquetas), kLetraPequena));
  if (r.visto) {
    std::vector<std::string> v6;
    // Only 16-byte entries are used. The copy below writes as many bytes as b holds into a 16-byte
    // array, so this length test is what keeps it in bounds; entries of another length are skipped
    // without a message.
    for (const auto& b : r.visto->ipv6)
      if (b.size() == 16) {
        std::array<std::uint8_t, 16> a{};
        std::copy(b.begin(), b.end(), a.begin());
        v6.push_back(::tavro::DireccionIp::v6(a).texto());
      }
    // With no usable address the whole line is left out, so the sentence never shows empty
    // parentheses.
    if (!v6.empty())
      datos.con(texto_tenue(formato("También tiene IPv6 ({}): Tavro llega a él solo vía IPv4.", {unir(v6, ", ")}),
                            kLetraPequena));
  }
  auto [tono, texto] = estado_de(r);
  // A zero-sized element takes the button's place when the user may not remove the resource, so
  // the third column still exists and the status keeps its position.
  Elemento quitar = telar::espacio(0, 0);
  // The permission depends on the resource's own labels as well as on action 3, the same number
  // vista_recursos looks for in acciones. While the panel is busy the button is still drawn, but
  // with no message to send.
  if (p.puede(3, r.etiquetas))
    quitar = boton_simple("Quitar", estilo_boton_secundario,
                          p.ocupado ? std::nullopt
                                    : std::optional<MensajePanel>(MensajePanel::Pedir{Operacion::QuitarRecurso{r.nombre}}));
  return telar::contenedor(Elemento(telar::fila(std::move(datos),
                                                telar::contenedor(punto_con_texto(tono, texto)).ancho(Longitud::fija(260)),
                                                telar::contenedor(std::move(quitar))
                                                    .ancho(Longitud::fija(90))
                                                    .alinear_x(Alineacion::Fin))
                                        .espacio(12)
                                        .alinear(Alineacion::Centro)
                                        .ancho(Longitud::llenar())))
      .relleno(Relleno(10, 0))
      .ancho(Longitud::llenar());
}

}  // namespace

// Returns an empty element while there is no state; everything after that check dereferences s
// freely.
Elemento vista_recursos(const Panel& p) {
  const auto* s = p.estado.valor();
  if (!s) return {};
  // The main administrator passes by role alone, a delegated one needs 3 among its actions, and
  // other roles get false. The result decides both the "+ Declarar" button and which text an empty
  // list shows.
  const bool declara = s->rol == proto::RolDeEquipo::AdminPrincipal ||
                       (s->rol == proto::RolDeEquipo::AdminDelegado &&
                        std::find(s->acciones.begin(), s->acciones.end(), 3) != s->acciones.end());
  telar::Fila cabecera;
  cabecera.alinear(Alineacion::Centro).ancho(Longitud::llenar());
  cabecera.con(titulo_de_pagina("Recursos")).con(telar::espacio_horizontal());
  if (declara)
    cabecera.con(boton_simple("+ Declarar", estilo_boton_principal, MensajePanel::AbrirFormulario{Formulario::Recurso}));
  telar::Columna c;
  c.espacio(12).ancho(Longitud::llenar());
  c.con(std::move(cabecera));
  c.con(texto_tenue("Aparatos de la red local de un equipo (su pasarela) que no tienen Tavro. Se llega a ellos vía IPv4, a "
                    "través de su pasarela encendida, si la política lo permite (en «hacia», @nombre).",
                    kLetraCuerpo));
  // This returns early, so the note about devices without IPv4 at the end appears only when there
  // is at least one resource to reach.
  if (s->recursos.empty()) {
    c.con(nota(declara ? "No hay recursos. Declara uno: su dirección en la red local de un equipo con IPv4 de Tavro, que "
                         "hará de pasarela."
                       : "No hay recursos en la red."));
    return c;
  }
  telar::Columna lista;
  lista.ancho(Longitud::llenar());
  for (std::size_t i = 0; i < s->recursos.size(); ++i) {
    // The separator goes before each row except the first: three rows give two separators and none
    // at the edges.
    if (i) lista.con(separador());
    lista.con(fila_de_recurso(p, *s, s->recursos[i]));
  }
  c.con(bloque(std::move(lista)));
  // Gathers the devices whose ipv4 is empty into a single note below the list; if all have one, no
  // note is added.
  std::vector<std::string> sin_ipv4;
  for (const auto& e : s->equipos)
    if (e.ipv4.empty()) sin_ipv4.push_back(e.nombre);
  if (!sin_ipv4.empty())
    c.con(texto_tenue(formato("Sin IPv4 de Tavro, no llegan a los recursos: {}.", {unir(sin_ipv4, ", ")}), kLetraPequena));
  return c;
}

}  // namespace panel
