// "Esta red": la identidad, el dominio, el respaldo en papel con su
// comprobación (de punta a punta por la actualización), el cambio de llave y
// las órdenes de terminal.
#include <gtest/gtest.h>

#include "estados.hpp"
#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"

namespace panel {
namespace {

using prueba::Ventana;

// Starts from the main administrator's panel with the "Esta red" section selected. When a change
// function is given, it works on a copy of the API response and the whole state is then replaced
// by that copy, so a test alters only the fields it cares about. An empty function leaves the base
// response untouched.
Panel en_la_red(std::function<void(proto::RespuestaApi&)> cambiar = {}) {
  Panel p = prueba::principal();
  p.seccion = Seccion::EstaRed;
  if (cambiar) {
    auto r = *p.estado.valor();
    cambiar(r);
    p.estado = Respuesta<proto::RespuestaApi>::bien(std::move(r));
  }
  return p;
}

// Tells whether a button is enabled by really clicking it and checking that the list of messages
// grew. A button that is not found gives the same false as one that ignores the click. The click
// is not undone: when the result is true, its message stays last in the list, and callers read it
// with back().
bool activo(Ventana& v, std::string_view boton) {
  v.alta();
  const std::size_t antes = v.mensajes().size();
  if (!v.sim.clic_en(boton)) return false;
  return v.mensajes().size() > antes;
}

TEST(EstaRed, SinRespuestaSoloCargando) {
  // Both ways of having no usable response must look the same, so an error adds no text of its own
  // to this page.
  for (auto crear : {prueba::sin_respuesta, prueba::con_error}) {
    const Panel p = crear();
    // The page is mounted alone instead of through Ventana, so the texts collected below are only
    // those of vista_red. The lambda holds the panel by reference, so p has to outlive app.
    telar::AplicacionElemento app([&] { return vista_red(p); });
    telar::Simulador s(app, prueba::motor(), {800, 400});
    std::vector<std::string> t;
    for (const auto& h : s.todos())
      if (h.tipo == "texto") t.push_back(h.texto);
    // Comparing the whole list also fails on any extra text, not just on a missing "Cargando…".
    EXPECT_EQ(t, std::vector<std::string>{"Cargando…"});
  }
}

TEST(EstaRed, FilaIpv4) {
  struct Caso {
    std::uint32_t red, prefijo;
    std::string texto;
  };
  // The address is packed with its first octet in the top byte, which gives 10.20.30.0.
  const std::uint32_t r = (10u << 24) | (20u << 16) | (30u << 8);
  // Prefixes 1 to 30 count as a network; 0, 31 and 32 read as having none, even with an address
  // present. The /1 case also shows that the address is printed as stored: applying a one-bit mask
  // would have left 0.0.0.0.
  const std::vector<Caso> casos = {{r, 0, "sin IPv4"}, {r, 31, "sin IPv4"}, {r, 32, "sin IPv4"},
                                   {r, 24, "10.20.30.0/24"}, {r, 1, "10.20.30.0/1"}, {r, 30, "10.20.30.0/30"}};
  for (const auto& c : casos) {
    Ventana v(en_la_red([&](proto::RespuestaApi& x) {
      x.ipv4_red = c.red;
      x.ipv4_prefijo = c.prefijo;
    }));
    EXPECT_TRUE(v.hay(c.texto)) << c.prefijo;
  }
}

TEST(EstaRed, IdYRaizAcortadosYCopiados) {
  Ventana v(en_la_red());
  const auto& r = *v.app->panel.estado.valor();
  const std::string id = hexadecimal(r.id_red), raiz = hexadecimal(r.raiz);
  // The check that the full id is not on screen only means something if the id is long enough to
  // be shortened, so this stops the test early otherwise.
  ASSERT_GT(id.size(), 28u);
  EXPECT_TRUE(v.hay(acortar_medio(id)));
  EXPECT_TRUE(v.hay(acortar_medio(raiz)));
  EXPECT_FALSE(v.hay(id));
  // Both buttons carry the same label, so they are gathered first and then clicked by position; a
  // click by text could not tell them apart.
  std::vector<telar::Hallado> copiar;
  for (const auto& h : v.sim.todos())
    if (h.texto == "Copiar" && h.tipo == "texto") copiar.push_back(h);
  ASSERT_EQ(copiar.size(), 2u);
  for (const auto& c : copiar) v.sim.clic(c.centro());
  const auto m = v.mensajes();
  ASSERT_EQ(m.size(), 2u);
  // The screen shows shortened values, but the copy must carry the full hexadecimal text. The
  // messages follow the order of the elements on the page: first the id, then the root.
  EXPECT_EQ(m[0].si<MensajePanel::Copiar>()->texto, id);
  EXPECT_EQ(m[1].si<MensajePanel::Copiar>()->texto, raiz);
}

TEST(EstaRed, CambiarElDominio) {
  const std::string error = "Debe ser «internal» o «home.arpa», o terminar en uno de ellos.";
  struct Caso {
    std::string entrada;
    bool ocupado;
    bool activo;
    bool es_el_mismo;
    bool linea_de_error;
  };
  // The current domain is casa.internal. An empty entry disables the button without complaint, the
  // current domain gives the notice, and "casa" gives the error because it has neither accepted
  // ending. While the panel is busy, the notice disappears too, as the last row shows.
  const std::vector<Caso> casos = {
      {"", false, false, false, false},
      {"casa.internal", false, false, true, false},
      {"home.arpa", false, true, false, false},
      {"casa", false, false, false, true},
      {"home.arpa", true, false, false, false},
      {"casa.internal", true, false, false, false},
  };
  for (const auto& c : casos) {
    Panel p = en_la_red();
    p.dominio_nuevo = c.entrada;
    p.ocupado = c.ocupado;
    Ventana v(std::move(p));
    // Both lines of text are checked before activo, which clicks and may add a message.
    EXPECT_EQ(v.hay("Es el que ya tiene."), c.es_el_mismo) << c.entrada;
    EXPECT_EQ(v.hay(error), c.linea_de_error) << c.entrada;
    EXPECT_EQ(activo(v, "Cambiar…"), c.activo) << c.entrada;
    if (c.activo) {
      const auto m = v.mensajes();
      const auto* pedir = m.back().si<MensajePanel::Pedir>();
      // si gives a null pointer when the message is of another kind, so it is asserted before
      // being dereferenced.
      ASSERT_TRUE(pedir);
      EXPECT_EQ(pedir->operacion, Operacion(Operacion::CambiarDominio{c.entrada}));
    }
  }
  // Lo escrito pasa a la actualización tal cual.
  Ventana v(en_la_red());
  auto entrada = v.sim.por_texto("casa.internal");  // el marcador es el dominio de ahora
  ASSERT_TRUE(entrada);
  v.sim.clic(entrada->centro());
  // A single letter is not a valid domain, which shows that typing is passed on without being
  // validated or completed.
  v.sim.escribir("h");
  ASSERT_TRUE(v.mensajes().back().si<MensajePanel::DominioNuevo>());
  EXPECT_EQ(v.mensajes().back().si<MensajePanel::DominioNuevo>()->texto, "h");
}

TEST(EstaRed, BotonesOcupados) {
  for (bool ocupado : {false, true}) {
    Panel p = en_la_red();
    p.ocupado = ocupado;
    // A valid domain different from the current one, so that being busy is the only thing that can
    // disable "Cambiar…". With an empty entry the button would be off in both rounds.
    p.dominio_nuevo = "home.arpa";
    Ventana v(std::move(p));
    for (const char* b : {"Cambiar…", "Ver las palabras…", "Cambiar la llave…"})
      EXPECT_EQ(activo(v, b), !ocupado) << b;
    EXPECT_FALSE(v.hay("Es el que ya tiene."));
  }
  Ventana v(en_la_red());
  ASSERT_TRUE(v.sim.clic_en("Cambiar la llave…"));
  EXPECT_EQ(v.mensajes().back().si<MensajePanel::AbrirFormulario>()->formulario, Formulario::CambiarLlave);
  ASSERT_TRUE(v.sim.clic_en("Ver las palabras…"));
  EXPECT_EQ(v.mensajes().back().si<MensajePanel::Pedir>()->operacion, Operacion(Operacion::RespaldarLlave{}));
}

TEST(EstaRed, RespaldoPendiente) {
  const std::string pendiente =
      "Aún no está confirmado: sin él, si este equipo se pierde, la red ya no se podrá administrar.";
  // The base response already has the backup pending, so only the second window needs a change.
  EXPECT_TRUE(Ventana(en_la_red()).hay(pendiente));
  EXPECT_FALSE(Ventana(en_la_red([](proto::RespuestaApi& r) { r.respaldo_pendiente = false; })).hay(pendiente));
}

// Puts the backup words on screen without going through the passphrase. The positions are those
// the user is asked for and count from 1; escritas fills the two answer fields as if already
// typed, and both are empty by default.
Panel con_respaldo(std::vector<std::string> palabras, std::vector<std::uint32_t> posiciones,
                   std::array<std::string, 2> escritas = {}) {
  Panel p = en_la_red();
  RespaldoEnPantalla r;
  r.palabras = PalabrasSecretas(std::move(palabras), std::move(posiciones));
  r.comprobacion[0] = TextoSecreto(escritas[0]);
  r.comprobacion[1] = TextoSecreto(escritas[1]);
  p.respaldo = std::move(r);
  return p;
}

// Each word carries its own position counted from 1, so the text of a row shows directly which
// words landed in it.
std::vector<std::string> palabras_de(std::size_t n) {
  std::vector<std::string> v;
  for (std::size_t i = 1; i <= n; ++i) v.push_back("p" + std::to_string(i));
  return v;
}

TEST(EstaRed, LineasDeSeisPalabras) {
  // With 34 words in rows of six, the rows start at 1, 7, 13, 19, 25 and 31, and the last holds
  // only four words. A seventh row would start at 37. Numbers below ten are padded with a space to
  // keep the width.
  Ventana v(con_respaldo(palabras_de(34), {5, 27}));
  for (const char* n : {" 1.", " 7.", "13.", "19.", "25.", "31."}) EXPECT_TRUE(v.hay(n)) << n;
  EXPECT_FALSE(v.hay("37."));
  EXPECT_TRUE(v.hay("p1 p2 p3 p4 p5 p6"));
  EXPECT_TRUE(v.hay("p31 p32 p33 p34"));
  EXPECT_TRUE(v.hay("Para confirmar que las escribiste, escribe desde tu papel la palabra 5 y la 27."));
  EXPECT_TRUE(v.hay("palabra 5"));
  EXPECT_TRUE(v.hay("palabra 27"));
}

TEST(EstaRed, ComprobacionDelRespaldo) {
  auto palabras = palabras_de(34);
  // Index 4 is word 5 and index 26 is word 27, because positions count from 1.
  palabras[4] = "casa";
  palabras[26] = "perro";
  struct Caso {
    std::string nombre;
    std::vector<std::uint32_t> posiciones;
    std::array<std::string, 2> escritas;
    bool ocupado;
    bool activo;
  };
  // Surrounding blanks and letter case are forgiven, but a different letter is not. With 34 words,
  // position 35 is past the end and 0 is before the start; either one must block the confirmation
  // instead of matching something. Three positions block it as well, since there are only two
  // answer fields.
  const std::vector<Caso> casos = {
      {"bien, con blancos y mayúsculas", {5, 27}, {" Casa ", "PERRO"}, false, true},
      {"una letra distinta", {5, 27}, {"Casi", "perro"}, false, false},
      {"falta una", {5, 27}, {"casa", ""}, false, false},
      {"posición fuera", {5, 35}, {"casa", "perro"}, false, false},
      {"posición cero", {0, 27}, {"casa", "perro"}, false, false},
      {"ocupado", {5, 27}, {"casa", "perro"}, true, false},
      {"tres posiciones", {5, 27, 30}, {"casa", "perro"}, false, false},
  };
  for (const auto& c : casos) {
    Panel p = con_respaldo(palabras, c.posiciones, c.escritas);
    p.ocupado = c.ocupado;
    Ventana v(std::move(p));
    EXPECT_EQ(activo(v, "Confirmar"), c.activo) << c.nombre;
    // Ocultar sin confirmar siempre se puede.
    ASSERT_TRUE(v.sim.clic_en("Ocultar sin confirmar")) << c.nombre;
    // back() on an empty list is undefined, so this must come before the next line.
    ASSERT_FALSE(v.mensajes().empty()) << c.nombre;
    EXPECT_TRUE(v.mensajes().back().si<MensajePanel::CerrarRespaldo>()) << c.nombre;
  }
  // With a single position there is no question to ask: the page only tells the user to write the
  // words down, and confirming stays disabled.
  Ventana otras(con_respaldo(palabras, {5}));
  EXPECT_TRUE(otras.hay("Escríbelas en papel."));
  EXPECT_FALSE(activo(otras, "Confirmar"));
}

TEST(EstaRed, RespaldoDePuntaAPunta) {
  // Declared before the window because the update function keeps a pointer to it.
  std::vector<Encargo> encargos;
  Ventana v(en_la_red(), 1, prueba::actualizacion(&encargos));
  v.alta();
  // Pedir las palabras pasa por la confirmación con la frase.
  ASSERT_TRUE(v.sim.clic_en("Ver las palabras…"));
  // Nothing is clicked before typing, so this relies on the passphrase field already having the
  // focus when the confirmation opens.
  v.sim.escribir("frase de la llave");
  ASSERT_TRUE(v.sim.clic_en("Mostrar"));
  ASSERT_FALSE(encargos.empty());
  ASSERT_TRUE(std::get_if<Encargo::Respaldo>(&encargos.back().partes[0]));
  EXPECT_TRUE(v.app->panel.ocupado);
  // Llega la respuesta de "red respaldo": las palabras en pantalla.
  v.app->panel.actualizar(MensajePanel::Respaldo{Respuesta<PalabrasSecretas>::bien(prueba::respaldo_de_prueba())});
  // The panel was changed directly, not by a message from the window, so the view has to be
  // rebuilt by hand before looking for the new texts.
  v.sim.interfaz().rehacer_vista();
  EXPECT_TRUE(v.hay("Respaldo de la llave raíz"));
  EXPECT_TRUE(v.hay("casa perro lago nube tigre vaso"));
  EXPECT_TRUE(v.hay("ola pared queso ramo"));
  EXPECT_TRUE(v.hay("Para confirmar que las escribiste, escribe desde tu papel la palabra 5 y la 27."));
  EXPECT_FALSE(activo(v, "Confirmar"));
  // Las dos palabras pedidas (la 5 es tigre, la 27 jarra).
  for (auto [marcador, palabra] : std::vector<std::pair<const char*, const char*>>{{"palabra 5", " Tigre"}, {"palabra 27", "jarra "}}) {
    // The fields are found by their placeholder, which is still visible because nothing has been
    // typed in them yet.
    auto e = v.sim.por_texto(marcador);
    ASSERT_TRUE(e) << marcador;
    v.sim.clic(e->centro());
    v.sim.escribir(palabra);
  }
  const std::size_t antes = encargos.size();
  ASSERT_TRUE(v.sim.clic_en("Confirmar"));
  // The words leave the panel as soon as the user confirms, without waiting for the result of the
  // command.
  EXPECT_FALSE(v.app->panel.respaldo);
  ASSERT_EQ(encargos.size(), antes + 1);
  const auto* orden = std::get_if<Encargo::Orden>(&encargos.back().partes[0]);
  ASSERT_TRUE(orden);
  EXPECT_EQ(orden->palabras, (std::vector<std::string>{"red", "respaldo", "--guardado"}));
  // Recording that the paper exists does not ask for the passphrase again, unlike showing the
  // words.
  EXPECT_FALSE(orden->frase);
  EXPECT_EQ(orden->texto_exito, "Respaldo en papel confirmado.");
  EXPECT_FALSE(v.hay("Respaldo de la llave raíz"));
}

TEST(EstaRed, OrdenesDeTerminal) {
  const std::vector<std::string> ordenes = {
      "tavro red emitir ID --nombre NOMBRE --salida equipo.tavro", "tavro red importar equipo.tavro",
      "tavro red exportar --salida estado.tavro",
      "tavro admin llave C:\\ProgramData\\Tavro\\datos\\control.llave --sin-frase", "tavro ayuda"};
  Ventana cerrada(en_la_red());
  cerrada.alta();
  EXPECT_TRUE(cerrada.hay("▸ Órdenes de terminal"));
  // While folded, none of the commands may be on screen, only the header.
  for (const auto& o : ordenes) EXPECT_FALSE(cerrada.hay(o));
  ASSERT_TRUE(cerrada.sim.clic_en("▸ Órdenes de terminal"));
  // The first si picks the kind of message; the second is its flag. A folded header asks to show
  // the commands, and the open one below asks to hide them.
  EXPECT_TRUE(cerrada.mensajes().back().si<MensajePanel::MostrarOrdenes>()->si);

  Panel p = en_la_red();
  p.ver_ordenes = true;
  Ventana v(std::move(p));
  v.alta();
  EXPECT_TRUE(v.hay("▾ Órdenes de terminal"));
  EXPECT_TRUE(v.hay("Por qué solo en la terminal"));
  // Las cinco, en su orden, cada una tras su etiqueta.
  std::vector<std::string> vistas;
  // rfind with position 0 only matches at the start, so this keeps the texts that begin with
  // "tavro " and drops labels that mention it later.
  for (const auto& h : v.sim.todos())
    if (h.texto.rfind("tavro ", 0) == 0 && h.tipo == "texto") vistas.push_back(h.texto);
  EXPECT_EQ(vistas, ordenes);
  EXPECT_TRUE(v.hay("Y en el equipo nuevo:"));
  ASSERT_TRUE(v.sim.clic_en("▾ Órdenes de terminal"));
  EXPECT_FALSE(v.mensajes().back().si<MensajePanel::MostrarOrdenes>()->si);
}

}  // namespace
}  // namespace panel
