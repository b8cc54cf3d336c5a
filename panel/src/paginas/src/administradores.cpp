// La página de los administradores delegados: su alcance, lo que pueden
// hacer y el estado de su delegación, con delegar, renovar y revocar.
#include <algorithm>

#include "paginas/cabecera.hpp"
#include "paginas/equipos.hpp"
#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"
#include "paginas/textos_de_reglas.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;
using telar::Relleno;

// Linear search over the action numbers of a grant. It turns that list into the separate yes/no
// flags that a Delegacion takes.
bool con(const std::vector<std::int32_t>& v, std::int32_t a) { return std::find(v.begin(), v.end(), a) != v.end(); }

// One row of the list: name and scope, then state, then buttons. The state starts as expired and
// is replaced only if the grant is revoked or still in force. An expired grant therefore keeps
// both buttons, and only a revoked one loses them.
Elemento fila_de_admin(const Panel& p, const proto::RespuestaApi& s, const proto::AdminApi& a, std::uint64_t ahora) {
  // An empty tag list means the widest scope, the whole network, and not "no devices".
  const std::string alcance = a.etiquetas.empty() ? "toda la red" : texto_de_etiquetas(p, a.etiquetas);
  Tono tono = Tono::Apagado;
  std::string estado = "caducado";
  // Revocation is tested first, so a grant that is both revoked and in force shows as revoked.
  if (a.revocado) {
    tono = Tono::Mal;
    estado = "revocado";
  } else if (a.vigente) {
    tono = Tono::Bien;
    // Whole days, rounded down: 200000 seconds left gives 2, and anything under 86400 gives 0. The
    // comparison comes first because both values are unsigned, so subtracting a later time would
    // wrap to a huge number.
    estado = formato("caduca en {} días", {std::to_string(a.caduca > ahora ? (a.caduca - ahora) / 86'400 : 0)});
  }
  Elemento botones = telar::espacio(0, 0);
  if (!a.revocado) {
    // Both stay empty while another operation is running, so the buttons are built with no message
    // to send.
    std::optional<MensajePanel> renovar, revocar;
    if (!p.ocupado) {
      // Renewing fills in the delegation form from the grant itself: same key in hexadecimal, same
      // name and same tags. The "30" is fixed text and does not come from the old grant. Only
      // actions 1, 2 and 3 are carried over. The values go in by position, so their order must
      // match the fields of Delegacion.
      const Delegacion d{hexadecimal(a.llave), a.nombre, a.etiquetas, "30", con(a.acciones, 1), con(a.acciones, 2),
                         con(a.acciones, 3)};
      // There is no separate renew operation: it is a DelegarAdmin under the same name, so the
      // confirmation card shows the delegation text.
      renovar = MensajePanel::Pedir{Operacion::DelegarAdmin{a.nombre, palabras_de_delegar(d, s.catalogo)}};
      revocar = MensajePanel::Pedir{Operacion::RevocarAdmin{a.nombre}};
    }
    botones = telar::fila(boton_simple("Renovar", estilo_enlace, std::move(renovar)),
                          boton_simple("Revocar…", estilo_enlace_peligro, std::move(revocar)))
                  .espacio(4);
  }
  return telar::contenedor(
             Elemento(telar::fila(telar::columna(texto_de(a.nombre, kLetraCuerpo),
                                                 texto_tenue(formato("{} · puede: {}", {alcance, texto_de_acciones(a.acciones)}),
                                                             kLetraPequena))
                                      .espacio(2)
                                      .ancho(Longitud::llenar()),
                                  telar::contenedor(punto_con_texto(tono, estado)).ancho(Longitud::fija(170)),
                                  telar::contenedor(std::move(botones)).ancho(Longitud::fija(170)).alinear_x(Alineacion::Fin))
                          .espacio(12)
                          .alinear(Alineacion::Centro)
                          .ancho(Longitud::llenar())))
      .relleno(Relleno(10, 0))
      .ancho(Longitud::llenar());
}

}  // namespace

// Takes the time as a parameter, so that every row is measured against the same instant and the
// result can be reproduced for a given time.
Elemento vista_administradores(const Panel& p, std::uint64_t ahora) {
  const auto* s = p.estado.valor();
  // Without a loaded state the page is an empty element; a load error is not shown here.
  if (!s) return {};
  telar::Columna lista;
  lista.ancho(Longitud::llenar());
  // Needs no else: with an empty list the loop below adds nothing, so this message stands alone.
  if (s->admins.empty()) {
    lista.con(separador());
    lista.con(telar::contenedor(texto_tenue("Sin administradores delegados: solo este equipo administra.", kLetraCuerpo))
                  .relleno(Relleno(10, 0))
                  .ancho(Longitud::llenar()));
  }
  for (const auto& a : s->admins) {
    // The line goes before each row, so the list opens with one and does not end with one.
    lista.con(separador());
    lista.con(fila_de_admin(p, *s, a, ahora));
  }
  return telar::columna(telar::fila(titulo_de_pagina("Administradores"), telar::espacio_horizontal(),
                                    boton_simple("+ Delegar", estilo_boton_principal,
                                                 MensajePanel::AbrirFormulario{Formulario::Delegar}))
                            .alinear(Alineacion::Centro)
                            .ancho(Longitud::llenar()),
                        texto_tenue("Un administrador delegado firma con su propia llave, solo sobre los equipos de sus "
                                    "etiquetas.",
                                    kLetraCuerpo),
                        telar::contenedor(Elemento(std::move(lista))).relleno(Relleno(14, 0)).ancho(Longitud::llenar()))
      .espacio(12)
      .ancho(Longitud::llenar());
}

Elemento vista_administradores(const Panel& p) { return vista_administradores(p, ahora_unix()); }

}  // namespace panel
