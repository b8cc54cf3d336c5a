// Las páginas de lecturas: la auditoría y el registro.
#include <gtest/gtest.h>

#include "estados.hpp"

namespace panel {
namespace {

using prueba::Ventana;

// `rfind` from position 0 matches only at the beginning of the text, so a prefix inside a longer
// text does not count. Only plain texts are counted: the same words in a button or a list are left
// out.
std::size_t cuantos(Ventana& v, std::string_view prefijo) {
  std::size_t n = 0;
  for (const auto& h : v.sim.todos())
    if (h.tipo == "texto" && h.texto.rfind(prefijo, 0) == 0) ++n;
  return n;
}

// Takes the reading by value and moves it in, so a test can pass a reading in any state, or an
// answer directly, which turns into a loaded reading.
Panel auditoria(Lectura<std::vector<proto::EntradaAuditoria>> l) {
  Panel p = prueba::principal();
  p.seccion = Seccion::Auditoria;
  p.auditoria = std::move(l);
  return p;
}

TEST(Auditoria, CuerpoSegunLaLectura) {
  using L = Lectura<std::vector<proto::EntradaAuditoria>>;
  using R = Respuesta<std::vector<proto::EntradaAuditoria>>;
  struct Caso {
    std::string nombre;
    L lectura;
    std::string texto;
  };
  // "Not loaded" and "loaded but empty" are different states: the first is a reading without an
  // answer and shows "Cargando…", the second an answer with no entries and shows "Sin eventos.".
  // An error shows its own text.
  const std::vector<Caso> casos = {
      {"sin cargar", L{}, "Cargando…"},
      {"error", L(R::mal("tavro no pudo leer la auditoría.")), "tavro no pudo leer la auditoría."},
      {"vacía", L(R::bien({})), "Sin eventos."},
      {"con entradas", L(R::bien(prueba::auditoria_de(3))), "«movil» revocado."},
  };
  for (const auto& c : casos) {
    // A new window for each case, so the single message counted below can only come from this
    // press.
    Ventana v(auditoria(c.lectura));
    EXPECT_TRUE(v.hay("Auditoría")) << c.nombre;
    EXPECT_TRUE(v.hay("Lo que se ha firmado y lo que ha pasado en la red, lo más reciente primero.")) << c.nombre;
    EXPECT_TRUE(v.hay(c.texto)) << c.nombre;
    // "Actualizar" siempre, también con error: vuelve a abrir la sección.
    ASSERT_TRUE(v.sim.clic_en("Actualizar")) << c.nombre;
    const auto m = v.mensajes();
    ASSERT_EQ(m.size(), 1u) << c.nombre;
    EXPECT_EQ(m[0].si<MensajePanel::AbrirSeccion>()->seccion, Seccion::Auditoria);
  }
}

TEST(Auditoria, ComoMuchoTrescientas) {
  // One below the limit, the limit itself, one above and far above. With 301, the entry at index
  // 299 is the last one shown and the one at index 300 the first left out.
  for (std::size_t n : {299u, 300u, 301u, 1000u}) {
    Ventana v(auditoria(Respuesta<std::vector<proto::EntradaAuditoria>>::bien(prueba::auditoria_de(n))));
    EXPECT_EQ(cuantos(v, "2026-12-27 "), std::min<std::size_t>(n, 300)) << n;
    // Las primeras de la lista, en su orden.
    const auto e = prueba::auditoria_de(n);
    EXPECT_TRUE(v.hay(e[0].evento));
    EXPECT_TRUE(v.hay(e[std::min<std::size_t>(n, 300) - 1].evento));
    if (n > 300) {
      EXPECT_FALSE(v.hay(e[300].evento));
    }
  }
}

TEST(Auditoria, ActualizarRecargaPorLaActualizacion) {
  // Declared before the window because the update is given its address and writes to it on each
  // press.
  std::vector<Encargo> encargos;
  Ventana v(auditoria(Respuesta<std::vector<proto::EntradaAuditoria>>::bien(prueba::auditoria_de(2))), 1,
            prueba::actualizacion(&encargos));
  ASSERT_TRUE(v.sim.clic_en("Actualizar"));
  ASSERT_FALSE(encargos.empty());
  bool lee = false;
  // An errand can carry several parts, so the test asks only that one of them reads the audit,
  // wherever it stands.
  for (const auto& parte : encargos.back().partes) lee |= std::holds_alternative<Encargo::Auditoria>(parte);
  EXPECT_TRUE(lee);
}

// The counterpart of `auditoria`, but with a delegate's panel: this page does not need the
// principal administrator.
Panel registro(Lectura<proto::ListaRegistro> l, bool solo_avisos = false) {
  Panel p = prueba::delegado();
  p.seccion = Seccion::Registro;
  p.registro = std::move(l);
  p.solo_avisos = solo_avisos;
  return p;
}

TEST(Registro, DiasYCasillaSegunLaLectura) {
  using L = Lectura<proto::ListaRegistro>;
  using R = Respuesta<proto::ListaRegistro>;
  struct Caso {
    std::string nombre;
    L lectura;
    bool solo_avisos;
    bool dias;
    std::string texto;
  };
  auto vacia = prueba::registro_de(0);
  auto sin_dias = prueba::registro_de(0);
  // Both answers lack lines, but this one lacks days as well: with no day to choose, the list of
  // days must not appear, and the text is the same as for an empty day.
  sin_dias.dias.clear();
  // The same empty day gives two texts: with the filter on, it says that there were no warnings or
  // errors; with it off, that nothing was recorded. The box for the filter is there in all the
  // cases, even before loading or after an error.
  const std::vector<Caso> casos = {
      {"sin cargar", L{}, false, false, "Cargando…"},
      {"error", L(R::mal("Sin permiso.")), false, false, "Sin permiso."},
      {"día tranquilo con el filtro", L(R::bien(vacia)), true, true, "Sin avisos ni errores ese día."},
      {"día vacío", L(R::bien(vacia)), false, true, "Nada registrado ese día."},
      {"sin días", L(R::bien(sin_dias)), false, false, "Nada registrado ese día."},
  };
  for (const auto& c : casos) {
    Ventana v(registro(c.lectura, c.solo_avisos));
    EXPECT_TRUE(v.hay("Solo avisos y errores")) << c.nombre;
    EXPECT_EQ(v.hay("2026-12-27"), c.dias) << c.nombre;
    EXPECT_TRUE(v.hay(c.texto)) << c.nombre;
    EXPECT_TRUE(v.hay("Lo que hacen el servicio y las órdenes en este equipo, lo más reciente primero. Se guardan los "
                      "últimos 14 días."));
  }
}

TEST(Registro, ControlesMandan) {
  Ventana v(registro(Respuesta<proto::ListaRegistro>::bien(prueba::registro_de(3))));
  ASSERT_TRUE(v.sim.clic_en("Solo avisos y errores"));
  // This click only opens the list, which shows the current day while closed, and it sends no
  // message. That is why four clicks leave three messages.
  ASSERT_TRUE(v.sim.clic_en("2026-12-27"));
  ASSERT_TRUE(v.sim.clic_en("2026-12-25"));
  ASSERT_TRUE(v.sim.clic_en("Actualizar"));
  const auto m = v.mensajes();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_TRUE(m[0].si<MensajePanel::SoloAvisos>()->si);
  EXPECT_EQ(m[1].si<MensajePanel::DiaRegistro>()->dia, "2026-12-25");
  EXPECT_EQ(m[2].si<MensajePanel::AbrirSeccion>()->seccion, Seccion::Registro);
}

TEST(Registro, LineasNivelesYProcesos) {
  auto l = prueba::registro_de(0, 250);
  // Levels 0 to 4 have their own names. The 9 stands for a value outside the table, which is shown
  // as "error" and not left blank.
  const std::vector<std::pair<std::int32_t, std::string>> niveles = {
      {0, "error"}, {1, "aviso"}, {2, "info"}, {3, "detalle"}, {4, "traza"}, {9, "error"}};
  for (std::size_t i = 0; i < niveles.size(); ++i) {
    proto::LineaRegistro x;
    // The index makes each time unique, so further down it serves to find the start of each row.
    // This works while there are fewer than ten rows.
    x.hora = "10:00:0" + std::to_string(i);
    x.nivel = niveles[i].first;
    x.proceso = static_cast<std::int32_t>(i);  // 0, 1 "red", 2 "orden", 3…: vacío
    x.texto = "línea " + std::to_string(i);
    l.lineas.push_back(x);
  }
  Ventana v(registro(Respuesta<proto::ListaRegistro>::bien(l)));
  // The texts are laid out flat in tree order, so the cells of a row are neighbours and can be
  // read by their distance from the time.
  std::vector<std::string> t;
  for (const auto& h : v.sim.todos())
    if (h.tipo == "texto") t.push_back(h.texto);
  for (std::size_t i = 0; i < niveles.size(); ++i) {
    // Hora, punto, nivel, proceso y texto, en ese orden.
    auto it = std::find(t.begin(), t.end(), "10:00:0" + std::to_string(i));
    ASSERT_NE(it, t.end()) << i;
    // Makes sure that the five cells exist before reading up to `it + 4`; without it a short row
    // would read past the end.
    ASSERT_GE(std::distance(it, t.end()), 5);
    EXPECT_EQ(*(it + 1), "●");
    EXPECT_EQ(*(it + 2), niveles[i].second) << i;
    // A process without a name still leaves an empty text in its place; if it left none, the
    // line's text would move up one position.
    EXPECT_EQ(*(it + 3), i == 1 ? "red" : i == 2 ? "orden" : "") << i;
    EXPECT_EQ(*(it + 4), "línea " + std::to_string(i));
  }
  EXPECT_TRUE(v.hay("Y 250 líneas anteriores de ese día: para verlas todas, «tavro registro --fecha 2026-12-27»."));
  Ventana sin(registro(Respuesta<proto::ListaRegistro>::bien(prueba::registro_de(2))));
  EXPECT_EQ(cuantos(sin, "Y "), 0u);
}

// Un día largo: la página no construye las cinco mil líneas, pero al bajar
// con la rueda hasta el final están la última y el aviso de las omitidas, y
// una línea que se parte en dos no pisa a la siguiente.
TEST(Registro, UnDiaLargoSeRecorreHastaElFinal) {
  auto l = prueba::registro_de(5000, 250);
  // 173 characters with spaces between the blocks, so that the line has somewhere to break and
  // takes up more than one row. It sits next to last to see whether the final line respects its
  // real height.
  l.lineas[4998].texto = "Penúltima: " + std::string(40, 'x') + " " + std::string(60, 'y') + " " + std::string(60, 'z');
  l.lineas[4999].texto = "La última línea del día.";
  Ventana v(registro(Respuesta<proto::ListaRegistro>::bien(l)));
  // Far fewer than the 5000 lines are in the tree, so the last one cannot be found until the page
  // is scrolled down.
  EXPECT_LT(cuantos(v, "10:"), 100u) << "solo las líneas que se ven (y un margen)";
  EXPECT_FALSE(v.hay("La última línea del día."));
  // Scrolls until the last line appears, with a ceiling of 200 turns of the wheel: if it never
  // does, the test fails at the check below and does not hang.
  for (int i = 0; i < 200 && !v.hay("La última línea del día."); ++i) v.sim.rueda({600, 400}, -100);
  const auto ultima = v.sim.por_texto("La última línea del día.");
  const auto penultima = v.sim.por_texto(l.lineas[4998].texto);
  const auto omitidas = v.sim.por_texto("Y 250 líneas anteriores de ese día: para verlas todas, «tavro registro --fecha 2026-12-27».");
  ASSERT_TRUE(ultima && penultima && omitidas);
  // Comparing with the last line, which is short, avoids fixing a row height: more than one and a
  // half times as tall means that the text did wrap.
  EXPECT_GT(penultima->limites.alto, ultima->limites.alto * 1.5f) << "la penúltima ocupa más de una línea";
  // Each bottom edge must stay at or above the next top edge. If the wrapped line were counted as
  // a single row, its second part would fall on the last line.
  EXPECT_LE(penultima->limites.y + penultima->limites.alto, ultima->limites.y);
  EXPECT_LE(ultima->limites.y + ultima->limites.alto, omitidas->limites.y);
  EXPECT_LE(omitidas->limites.y + omitidas->limites.alto, 660.0f) << "el aviso de las omitidas se ve al final";
  // Counted again at the bottom: scrolling must not pile up the lines already passed.
  EXPECT_LT(cuantos(v, "10:"), 100u);
}

}  // namespace
}  // namespace panel
