// La página de la política de acceso: sus reglas con su frase y su forma de
// orden, quitar una, el comprobador de dos equipos y, en la tercera pestaña,
// los ajustes de la red.
#include "paginas/listas.hpp"
#include "paginas/piezas.hpp"
#include "paginas/politica.hpp"
#include "paginas/secciones.hpp"
#include "paginas/textos_de_reglas.hpp"
#include "paginas/unir.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;
using telar::Relleno;

// Draws one row per entry of reglas_mostradas, each with its number and its own remove button, and
// the policy version underneath. An empty policy gets a line saying what that means for the
// devices.
Elemento lista_de_reglas(const Panel& p) {
  const auto reglas = reglas_mostradas(p);
  telar::Columna lista;
  lista.ancho(Longitud::llenar());
  if (reglas.empty()) {
    lista.con(separador());
    lista.con(telar::contenedor(texto_tenue("Sin reglas: ningún equipo acepta conexiones de la red.", kLetraCuerpo))
                  .relleno(Relleno(10, 4))
                  .ancho(Longitud::llenar()));
  }
  for (std::size_t i = 0; i < reglas.size(); ++i) {
    // Rules are numbered from 1, and the number shown is the one Quitar sends. It therefore has to
    // be the position in the full list: skipping or sorting rows here would make the button remove
    // another rule.
    const std::uint64_t n = i + 1;
    const auto& r = reglas[i];
    lista.con(separador());
    // A rule that this panel cannot read has no valida, yet it still gets a row and a number, so
    // the following rules keep theirs and it can be removed as well. The empty second line keeps
    // its row like the others.
    Elemento textos = r.valida ? Elemento(telar::columna(texto_de(frase_de_regla(*r.valida), kLetraCuerpo).ancho(Longitud::llenar()),
                                                         con_color_tenue(texto_mono(forma_de_orden(*r.valida), kLetraPequena)))
                                              .espacio(3)
                                              .ancho(Longitud::llenar()))
                               : Elemento(telar::columna(texto_de("Una regla de una versión más nueva de Tavro", kLetraCuerpo),
                                                         texto_mono("", kLetraPequena))
                                              .espacio(3)
                                              .ancho(Longitud::llenar()));
    // The wide padding of 96 keeps the text clear of the remove button, which is laid over this
    // layer and not beside it.
    Elemento abajo = telar::contenedor(Elemento(telar::fila(telar::contenedor(Elemento(con_color_tenue(
                                                                                  texto_de(std::to_string(n), kLetraPequena))))
                                                                .ancho(Longitud::fija(28)),
                                                            std::move(textos))
                                                    .espacio(8)
                                                    .ancho(Longitud::llenar())))
                         .relleno(Relleno(10, 96, 10, 4))
                         .ancho(Longitud::llenar());
    std::optional<MensajePanel> quitar;
    // While the panel is busy quitar stays empty, and boton_simple then draws the button without a
    // message.
    if (!p.ocupado)
      quitar = MensajePanel::Pedir{Operacion::CambiarPolitica{proto::CambioPolitica{proto::CambioPolitica::Quitar{n}}}};
    Elemento arriba = telar::contenedor(boton_simple("Quitar…", estilo_enlace_peligro, std::move(quitar)))
                          .ancho(Longitud::llenar())
                          .alto(Longitud::llenar())
                          .alinear_x(Alineacion::Fin);
    // The second layer lies on top, so the button must come after the text to be drawn over it.
    lista.con(telar::pila(std::move(abajo), std::move(arriba)).ancho(Longitud::llenar()));
  }
  const auto* s = p.estado.valor();
  // formato receives views of the temporary string made by to_string; that string lives until the
  // whole expression ends, so the views are valid during the call. Without a state the version
  // reads 0.
  return bloque(telar::columna(std::move(lista),
                               texto_tenue(formato("Versión {} de la política.", {std::to_string(s ? s->politica : 0)}),
                                           kLetraPequena))
                    .espacio(12)
                    .ancho(Longitud::llenar()));
}

}  // namespace

// The number of lines is part of the result: none when the question cannot be answered, one when
// both sides are the same device, and otherwise two, first from origin to destination and then
// back. vista_comprobador relies on this.
std::vector<std::pair<Tono, std::string>> respuesta_del_comprobador(const Panel& p) {
  std::vector<std::pair<Tono, std::string>> r;
  const auto* s = p.estado.valor();
  const auto& [desde, hacia] = p.consulta_equipos;
  if (!s || !desde || !hacia || s->equipos.empty()) return r;
  const proto::EquipoApi *a = nullptr, *b = nullptr;
  for (const auto& e : s->equipos) {
    // The selection is looked up again by key in the current state, so names and tags are up to
    // date. A device that has since left the network gives no answer.
    if (!a && e.equipo == desde->llave) a = &e;
    if (!b && e.equipo == hacia->llave) b = &e;
  }
  if (!a || !b) return r;
  if (a->equipo == b->equipo) {
    r.emplace_back(Tono::Apagado, "Es el mismo equipo.");
    return r;
  }
  const auto reglas = reglas_mostradas(p);
  // Adds one line for connections opened by x towards y. Every rule whose two sides both match
  // contributes its service, with no precedence among rules: if rules 1 and 3 match, both are
  // listed. Without a match the line is a refusal.
  auto direccion = [&](const proto::EquipoApi& x, const proto::EquipoApi& y) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < reglas.size(); ++i) {
      const auto& v = reglas[i].valida;
      // Unreadable rules are passed over but still counted in i, so the number quoted is the one
      // shown in the list of rules.
      if (v && lado_coincide(v->desde, x.equipo, x.etiquetas) && lado_coincide(v->hacia, y.equipo, y.etiquetas))
        items.push_back(formato("{} (regla {})", {texto_de_servicio(v->servicio), std::to_string(i + 1)}));
    }
    if (items.empty())
      r.emplace_back(Tono::Mal, formato("{} no puede abrir conexiones hacia {}.", {x.nombre, y.nombre}));
    else
      r.emplace_back(Tono::Bien, formato("{} puede conectar con {}: {}.", {x.nombre, y.nombre, unir(items, ", ")}));
  };
  // Each direction is worked out on its own, because a rule from A to B does not allow B to open
  // connections to A.
  direccion(*a, *b);
  direccion(*b, *a);
  return r;
}

// Both selectors offer the same devices and differ in the index they report, 0 or 1, which is also
// the slot of consulta_equipos they show. Without a state they are empty.
Elemento vista_comprobador(const Panel& p) {
  const auto* s = p.estado.valor();
  std::string ayuda =
      "Las respuestas siempre vuelven: si A puede conectar con B, B le contesta aunque no pueda abrir conexiones hacia A.";
  if (s && s->politica_doc && s->politica_doc->solo_cerrar_local)
    ayuda += " Además, cada equipo puede cerrarse más por su cuenta («politica_local» en su tavro.conf).";
  std::vector<OpcionEquipo> equipos;
  if (s) equipos = opciones_de_equipos(*s);
  telar::Columna c;
  c.espacio(12).ancho(Longitud::llenar());
  c.con(telar::fila(texto_seminegrita("¿Puede un equipo llegar a otro?", kLetraTitulo), insignia_ayuda(std::move(ayuda)))
            .espacio(8)
            .alinear(Alineacion::Centro));
  // equipos is passed by copy both times, since the second selector needs it intact.
  c.con(telar::fila(selector_equipo(equipos, p.consulta_equipos[0], 0), texto_de("→", kLetraCuerpo),
                    selector_equipo(equipos, p.consulta_equipos[1], 1))
            .espacio(12)
            .alinear(Alineacion::Centro));
  const auto lineas = respuesta_del_comprobador(p);
  // A single line is the case of the same device twice: it is a remark, not a verdict, so it goes
  // without a dot. With no lines the loop adds nothing.
  if (lineas.size() == 1) c.con(texto_tenue(lineas[0].second, kLetraCuerpo));
  else
    for (const auto& [tono, texto] : lineas) c.con(punto_con_texto(tono, texto));
  return bloque(std::move(c));
}

// The tab number held by the panel decides the button in the header, the marked option and the
// content. Only the content of the open tab is built.
Elemento vista_politica(const Panel& p) {
  const std::uint8_t pestana = p.pestana_politica;
  telar::Fila cabecera;
  cabecera.alinear(Alineacion::Centro).ancho(Longitud::llenar());
  cabecera.con(titulo_de_pagina("Política de acceso")).con(telar::espacio_horizontal());
  if (pestana == 0)
    cabecera.con(boton_simple("+ Añadir regla", estilo_boton_principal, MensajePanel::AbrirFormulario{Formulario::Regla}));
  std::vector<OpcionBarra> pestanas;
  const char* nombres[] = {"Reglas", "Comprobar", "Avanzado"};
  // Any value above 1 opens the third tab, so one option is marked whatever the number is: 7
  // becomes 2, "Avanzado".
  const std::uint8_t abierta = pestana <= 1 ? pestana : 2;
  // The position in nombres is also the number sent in the message, so reordering the names means
  // changing the choice of contenido below.
  for (std::uint8_t i = 0; i < 3; ++i) pestanas.push_back({nombres[i], abierta == i, MensajePanel::PestanaPolitica{i}});
  Elemento contenido = abierta == 0 ? lista_de_reglas(p) : abierta == 1 ? vista_comprobador(p) : vista_avanzado(p);
  return telar::columna(std::move(cabecera),
                        texto_tenue("Quién puede conectar con quién. Cada equipo la aplica en su cortafuegos.", kLetraCuerpo),
                        barra_de_opciones(std::move(pestanas)), std::move(contenido))
      .espacio(14)
      .ancho(Longitud::llenar());
}

}  // namespace panel
