// La página de la política: la lista de reglas con sus números, el
// comprobador de dos equipos y la pestaña "Avanzado" con sus botones, sus
// motivos y las palabras de lo que piden.
#include <gtest/gtest.h>

#include "apoyo.hpp"
#include "paginas/piezas.hpp"
#include "paginas/politica.hpp"
#include "paginas/secciones.hpp"
#include "panel/palabras.hpp"

namespace panel {
namespace {

using namespace prueba;
using P = std::vector<std::string>;

// Counted in seconds. It is handed to the functions that show ages, so the expected texts do not
// depend on the machine's clock.
constexpr std::uint64_t AHORA = 1'800'000'000;

// pc1 con la etiqueta oficina (3), nas y tele con taller (7); las reglas que
// diga cada prueba.
proto::RespuestaApi red(std::vector<proto::Regla> reglas) {
  proto::RespuestaApi r;
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  r.dominio = "casa.internal";
  r.catalogo = {{3, "oficina"}, {7, "taller"}};
  // The seeds 1, 2 and 3 give each device its key, so llave(2) in a rule means nas. Changing a
  // seed or a label here breaks the sentences the tests expect, which show names and not numbers.
  r.equipos = {equipo_de("pc1", 1, {3}), equipo_de("nas", 2), equipo_de("tele", 3, {7})};
  r.equipos[0].yo = true;
  // The page prints this number as «Versión 41 de la política.», with rules or with none.
  r.politica = 41;
  proto::Politica pol;
  pol.reglas = std::move(reglas);
  // The reply and the policy document share one catalogue, so a label number has the same name in
  // both.
  pol.etiquetas = r.catalogo;
  r.politica_doc = pol;
  return r;
}

// Goes from label 3 to the key of nas on TCP 445. Between pc1 and nas it allows only the way from
// pc1, because nas does not carry label 3.
proto::Regla archivos() { return regla(lado_etiqueta(3), lado_equipo(llave(2)), servicio_tcp({{445, 445}})); }
// With no service the rule cannot be understood: it keeps its place and number in the list, but
// the checker does not count it as a match.
proto::Regla ilegible() { return regla(lado_todos(), lado_todos(), std::nullopt); }
// Matches both directions of any pair, for the cases that need a rule that applies whatever the
// labels are.
proto::Regla todo() { return regla(lado_todos(), lado_todos(), servicio_todo()); }

// Mounts a view in the simulator and examines it through its texts and buttons. The view comes as
// a function, and the tests' lambdas capture the panel by reference, so the panel has to live as
// long as the page.
struct Pagina {
  explicit Pagina(std::function<Elemento()> f) : app(std::move(f)), s(app, motor(), {1040, 1600}) {}
  bool hay(std::string_view texto) { return s.por_texto(texto).has_value(); }
  std::vector<telar::Hallado> botones(std::string_view texto) {
    std::vector<telar::Hallado> r;
    for (auto& h : s.todos())
      if ((h.tipo == "boton" || h.tipo == "boton_desactivado") && h.texto == texto) r.push_back(h);
    return r;
  }
  // "boton", "boton_desactivado" o vacío: el primero con ese texto.
  std::string boton(std::string_view texto) {
    // The empty string lets a test tell a button that is not there from one that is there but
    // cannot be pressed.
    auto b = botones(texto);
    return b.empty() ? std::string() : b[0].tipo;
  }
  // Has to be declared before s: members are built in declaration order, and s is constructed from
  // app.
  telar::AplicacionElemento app;
  telar::Simulador s;
};

// Gets the command words out of a message. A message that is not a Pedir, or an operation without
// words, gives an empty list, so the comparison in the test fails instead of following a null
// pointer.
P palabras(const MensajePanel& m) {
  const auto* pedir = m.si<MensajePanel::Pedir>();
  if (!pedir) return {};
  return palabras_de_operacion(pedir->operacion).value_or(P{});
}

TEST(Politica, ReglasNumeradasConLasIlegibles) {
  Panel p = panel_con(red({archivos(), ilegible(), todo()}));
  Pagina g([&p] { return vista_politica(p); });
  EXPECT_TRUE(g.hay("Los equipos «oficina» pueden conectar con el equipo «nas» · Archivos compartidos (445)"));
  EXPECT_TRUE(g.hay("oficina → @nas : tcp/445"));
  EXPECT_TRUE(g.hay("Una regla de una versión más nueva de Tavro"));
  EXPECT_TRUE(g.hay("Versión 41 de la política."));
  // The unreadable rule takes number 2, and the one after it stays 3; the numbers must match the
  // positions that «quitar» sends.
  for (const char* n : {"1", "2", "3"}) EXPECT_TRUE(g.hay(n)) << n;
  const auto quitar = g.botones("Quitar…");
  // ASSERT and not EXPECT, because the following lines index up to quitar[2] and would read past
  // the end of a shorter list.
  ASSERT_EQ(quitar.size(), 3u);
  // El tercero quita la regla 3, aunque la segunda no se entienda.
  g.s.clic(quitar[2].centro());
  // Clicking the third before the second makes the messages arrive as 3 and then 2, which proves
  // that each button carries its own number. Nothing applies the messages to p, so the positions
  // found earlier still hold.
  g.s.clic(quitar[1].centro());
  const auto m = mensajes(g.s);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(palabras(m[0]), (P{"red", "politica", "quitar", "3"}));
  EXPECT_EQ(palabras(m[1]), (P{"red", "politica", "quitar", "2"}));
}

TEST(Politica, SinReglas) {
  Panel p = panel_con(red({}));
  Pagina g([&p] { return vista_politica(p); });
  EXPECT_TRUE(g.hay("Sin reglas: ningún equipo acepta conexiones de la red."));
  EXPECT_TRUE(g.hay("Versión 41 de la política."));
  EXPECT_TRUE(g.botones("Quitar…").empty());
  // Sin documento, igual.
  auto r = red({});
  // With the optional empty, the page must read like one with an empty rule list, not fail.
  r.politica_doc.reset();
  Panel q = panel_con(r);
  Pagina h([&q] { return vista_politica(q); });
  EXPECT_TRUE(h.hay("Sin reglas: ningún equipo acepta conexiones de la red."));
}

TEST(Politica, OcupadoQuitarNoPeroAnadirYPestanasSi) {
  Panel p = ocupado(panel_con(red({archivos(), todo()})));
  Pagina g([&p] { return vista_politica(p); });
  // Removing asks for an operation, so it waits while another is running; opening a form or
  // changing tab only changes the panel.
  for (const auto& b : g.botones("Quitar…")) EXPECT_EQ(b.tipo, "boton_desactivado");
  EXPECT_EQ(g.boton("+ Añadir regla"), "boton");
  // La pestaña abierta no se puede pulsar; las otras dos sí.
  EXPECT_EQ(g.boton("Reglas"), "boton_desactivado");
  EXPECT_EQ(g.boton("Comprobar"), "boton");
  EXPECT_EQ(g.boton("Avanzado"), "boton");
  ASSERT_TRUE(g.s.clic_en("+ Añadir regla"));
  ASSERT_TRUE(g.s.clic_en("Avanzado"));
  // The click finds the button, but the open tab is disabled and sends nothing: three clicks leave
  // two messages.
  ASSERT_TRUE(g.s.clic_en("Reglas"));
  const auto m = mensajes(g.s);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].si<MensajePanel::AbrirFormulario>()->formulario, Formulario::Regla);
  // The tabs are counted from zero: «Reglas» is 0, «Comprobar» is 1 and «Avanzado» is 2.
  EXPECT_EQ(m[1].si<MensajePanel::PestanaPolitica>()->pestana, 2);
  // Sin "+ Añadir regla" fuera de la pestaña de reglas.
  p.pestana_politica = 1;
  Pagina h([&p] { return vista_politica(p); });
  EXPECT_EQ(h.boton("+ Añadir regla"), "");
}

// The checker keeps the key and the name of each chosen device, not the whole device.
OpcionEquipo opcion(const proto::EquipoApi& e) { return {e.equipo, e.nombre}; }

TEST(Comprobador, LineasDeCadaCaso) {
  const auto base = red({});
  const auto& pc1 = base.equipos[0];
  const auto& nas = base.equipos[1];
  const auto& tele = base.equipos[2];
  using L = std::vector<std::pair<Tono, std::string>>;
  struct Caso {
    const char* nombre;
    std::vector<proto::Regla> reglas;
    std::optional<OpcionEquipo> desde, hacia;
    // One line for each direction, the chosen one first. It is a single line when both sides are
    // the same device, and none when a side is not chosen or its key is no longer in the network.
    L lineas;
  };
  // In "nombre y etiqueta", rule 1 matches pc1 by its key and tele by label 7, and rule 2 matches
  // pc1 by label 3 and tele because it is for all. The way back fails in both, as tele has neither
  // key 1 nor label 3.
  const Caso casos[] = {
      {"el ejemplo", {archivos()}, opcion(pc1), opcion(nas),
       {{Tono::Bien, "pc1 puede conectar con nas: Archivos compartidos (445) (regla 1)."},
        {Tono::Mal, "nas no puede abrir conexiones hacia pc1."}}},
      {"el mismo", {todo()}, opcion(nas), opcion(nas), {{Tono::Apagado, "Es el mismo equipo."}}},
      {"todos con todos", {todo()}, opcion(nas), opcion(tele),
       {{Tono::Bien, "nas puede conectar con tele: Todo (regla 1)."},
        {Tono::Bien, "tele puede conectar con nas: Todo (regla 1)."}}},
      // Dos reglas para el mismo par, en su orden; la ilegible cuenta su
      // número pero no coincide.
      {"dos reglas", {archivos(), ilegible(), todo()}, opcion(pc1), opcion(nas),
       {{Tono::Bien, "pc1 puede conectar con nas: Archivos compartidos (445) (regla 1), Todo (regla 3)."},
        {Tono::Bien, "nas puede conectar con pc1: Todo (regla 3)."}}},
      // Por su nombre en una regla y por su etiqueta en otra; el servicio no
      // cuenta para coincidir.
      {"nombre y etiqueta",
       {regla(lado_equipo(llave(1)), lado_etiqueta(7), servicio_tcp({{22, 22}})),
        regla(lado_etiqueta(3), lado_todos(), servicio_tcp({{8000, 8100}}))},
       opcion(pc1), opcion(tele),
       {{Tono::Bien, "pc1 puede conectar con tele: SSH (22) (regla 1), TCP 8000-8100 (regla 2)."},
        {Tono::Mal, "tele no puede abrir conexiones hacia pc1."}}},
      {"falta uno", {todo()}, opcion(pc1), std::nullopt, {}},
      {"uno que se fue", {todo()}, opcion(pc1), OpcionEquipo{llave(99), "viejo"}, {}},
  };
  for (const auto& c : casos) {
    auto r = red(c.reglas);
    Panel p = panel_con(r);
    // First the origin, then the destination; swapping them would swap the two lines of the
    // answer.
    p.consulta_equipos = {c.desde, c.hacia};
    // The function is compared whole, with tones and order; the page is then only asked whether it
    // shows each text.
    EXPECT_EQ(respuesta_del_comprobador(p), c.lineas) << c.nombre;
    p.pestana_politica = 1;
    Pagina g([&p] { return vista_politica(p); });
    for (const auto& [tono, texto] : c.lineas) EXPECT_TRUE(g.hay(texto)) << c.nombre << ": " << texto;
  }
}

TEST(Comprobador, LaAyudaSegunSoloCerrarLocal) {
  const std::string primera =
      "Las respuestas siempre vuelven: si A puede conectar con B, B le contesta aunque no pueda abrir conexiones hacia A.";
  for (bool solo_cerrar : {false, true}) {
    auto r = red({todo()});
    // The field lives in the policy document, so the same rules give a longer help text when it is
    // true.
    r.politica_doc->solo_cerrar_local = solo_cerrar;
    Panel p = panel_con(r);
    p.pestana_politica = 1;
    Pagina g([&p] { return vista_politica(p); });
    auto insignia = g.s.por_texto("?");
    ASSERT_TRUE(insignia);
    g.s.mover(insignia->centro());
    // The help appears on hover, not at once, so simulated time has to pass before looking for its
    // text.
    g.s.avanzar(std::chrono::seconds(2));
    const std::string esperada =
        solo_cerrar ? primera + " Además, cada equipo puede cerrarse más por su cuenta («politica_local» en su tavro.conf)."
                    : primera;
    EXPECT_TRUE(g.hay(esperada)) << solo_cerrar;
  }
}

TEST(Comprobador, ElegirMandaSuLado) {
  Panel p = panel_con(red({todo()}));
  p.pestana_politica = 1;
  Pagina g([&p] { return vista_politica(p); });
  std::vector<telar::Hallado> listas;
  // Both lists are located before opening either, and their order on the page is the side they
  // stand for: 0 is the origin and 1 the destination.
  for (const auto& h : g.s.todos())
    if (h.tipo == "desplegable") listas.push_back(h);
  ASSERT_EQ(listas.size(), 2u);
  for (std::size_t lado = 0; lado < 2; ++lado) {
    g.s.clic(listas[lado].centro());
    std::optional<telar::Hallado> tele;
    // The elements are asked for again after the click, since the options are looked up in the
    // open list.
    for (const auto& h : g.s.todos())
      if (h.tipo == "opcion" && h.texto == "tele") tele = h;
    ASSERT_TRUE(tele) << lado;
    g.s.clic(tele->centro());
  }
  const auto m = mensajes(g.s);
  ASSERT_EQ(m.size(), 2u);
  for (std::size_t lado = 0; lado < 2; ++lado) {
    const auto* e = m[lado].si<MensajePanel::EquipoConsulta>();
    ASSERT_TRUE(e);
    // The slot in the message must be the position of the list that was used, otherwise the choice
    // would land on the other side.
    EXPECT_EQ(e->hueco, lado);
    ASSERT_TRUE(e->equipo);
    EXPECT_EQ(e->equipo->llave, llave(3));
  }
}

// La pestaña "Avanzado" a una hora fija.
struct Avanzado : Pagina {
  // The lambda keeps a reference to the caller's panel, not a copy, so it must be given a named
  // panel that outlives the page and not a temporary.
  explicit Avanzado(const Panel& p) : Pagina([&p] { return vista_avanzado(p, AHORA); }) {}
};

TEST(Avanzado, EtiquetaNueva) {
  struct Caso {
    const char* escrita;
    std::string motivo;  // vacío: activo, o desactivado sin motivo si no hay palabras
    P palabras;
  };
  // The text is trimmed before it is judged: "  oficina  " becomes "oficina", which is label 3 and
  // gives a reason, while " casa " is sent as "casa". Only blanks count as nothing written, so the
  // button is off without a reason.
  const Caso casos[] = {
      {"", "", {}},
      {"   ", "", {}},
      {"  oficina  ", "«oficina» ya existe.", {}},
      // La comparación es exacta: otra caja es otro nombre.
      {"Oficina", "", {"red", "politica", "etiquetas-red", "Oficina"}},
      {" casa ", "", {"red", "politica", "etiquetas-red", "casa"}},
  };
  for (const auto& c : casos) {
    Panel p = panel_con(red({}));
    p.etiqueta_nueva = c.escrita;
    Avanzado g(p);
    if (!c.motivo.empty()) {
      EXPECT_TRUE(g.hay(c.motivo)) << c.escrita;
    }
    // No expected words means the button must be disabled, and the case ends there because there
    // is no message to read.
    EXPECT_EQ(g.boton("Añadir etiqueta"), c.palabras.empty() ? "boton_desactivado" : "boton") << c.escrita;
    if (c.palabras.empty()) continue;
    ASSERT_TRUE(g.s.clic_en("Añadir etiqueta"));
    const auto m = mensajes(g.s);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(palabras(m[0]), c.palabras) << c.escrita;
  }
}

TEST(Avanzado, RelaysPropios) {
  struct Caso {
    const char* escritos;
    P palabras;  // vacío: "Usar estos" desactivado
  };
  // Commas and spaces both separate, and empty pieces are dropped. So " , ,  ," leaves no relay
  // and the button off, while one comma and one space between three addresses give three separate
  // words.
  const Caso casos[] = {
      {"", {}},
      {" , ,  ,", {}},
      {"https://a.example, https://b.example https://c.example",
       {"red", "politica", "relay", "https://a.example", "https://b.example", "https://c.example"}},
  };
  for (const auto& c : casos) {
    Panel p = panel_con(red({}));
    p.relays_propios = c.escritos;
    Avanzado g(p);
    EXPECT_EQ(g.boton("Usar estos"), c.palabras.empty() ? "boton_desactivado" : "boton") << c.escritos;
    if (c.palabras.empty()) continue;
    ASSERT_TRUE(g.s.clic_en("Usar estos"));
    const auto m = mensajes(g.s);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(palabras(m[0]), c.palabras) << c.escritos;
  }
}

TEST(Avanzado, VersionMinima) {
  struct Caso {
    const char* escrita;
    bool excluir;
    const char* motivo;
    P palabras;
  };
  const Caso casos[] = {
      {"", false, "", {}},
      {"1.2", false, "Con la forma X.Y.Z.", {}},
      {"1.x.3", false, "Con la forma X.Y.Z.", {}},
      {"1.2.3.4", false, "Con la forma X.Y.Z.", {}},
      {"1.2.3", false, "", {"red", "politica", "version-minima", "1.2.3"}},
      {"1.2.3", true, "", {"red", "politica", "version-minima", "1.2.3", "excluir"}},
  };
  for (const auto& c : casos) {
    Panel p = panel_con(red({}));
    p.version_minima = c.escrita;
    p.excluir_viejas = c.excluir;
    Avanzado g(p);
    // An empty C string has its terminator as first character, so this is false when no reason is
    // expected.
    if (*c.motivo) {
      EXPECT_TRUE(g.hay(c.motivo)) << c.escrita;
    }
    EXPECT_EQ(g.boton("Fijar"), c.palabras.empty() ? "boton_desactivado" : "boton") << c.escrita;
    if (c.palabras.empty()) continue;
    ASSERT_TRUE(g.s.clic_en("Fijar"));
    const auto m = mensajes(g.s);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(palabras(m[0]), c.palabras) << c.escrita << c.excluir;
  }
}

TEST(Avanzado, LoQueHayAhora) {
  struct Caso {
    const char* nombre;
    // Changes a default-built Ajustes, so each case names only what differs from the defaults.
    std::function<void(proto::Ajustes&)> ajustar;
    std::vector<const char*> textos;
    std::vector<const char*> elegidas;  // opciones que se ven elegidas
  };
  const Caso casos[] = {
      {"por omisión", [](proto::Ajustes&) {}, {"Ahora: cualquier versión.", "Ninguno", "Aún no llega ninguna señal suya."},
       {"La ven", "Libres"}},
      {"los tuyos",
       [](proto::Ajustes& a) {
         a.relay_modo = proto::ModoRelayRed::Propios;
         a.relays = {"https://r1.example", "https://r2.example"};
       },
       {"Ahora, los tuyos: https://r1.example, https://r2.example"}, {}},
      {"mínima con corte",
       [](proto::Ajustes& a) {
         a.version_minima = proto::Version{2, 0, 1};
         a.excluir_viejas = true;
       },
       {"Ahora: 2.0.1 (se corta a los más viejos).", "Quitar la mínima"}, {}},
      {"mínima sin corte", [](proto::Ajustes& a) { a.version_minima = proto::Version{2, 0, 1}; },
       {"Ahora: 2.0.1 (a los más viejos solo se les avisa)."}, {}},
      {"vigilante conocido", [](proto::Ajustes& a) { a.control = llave(2); }, {"nas"}, {}},
      {"vigilante que no está", [](proto::Ajustes& a) { a.control = llave(9); }, {}, {}},
      {"ocultos y gestionada",
       [](proto::Ajustes& a) {
         a.ocultar_equipos = true;
         a.gestionada = true;
       },
       {}, {"Solo el suyo", "Gestionados"}},
  };
  for (const auto& c : casos) {
    auto r = red({});
    proto::Ajustes a;
    c.ajustar(a);
    r.politica_doc->ajustes = a;
    Panel p = panel_con(r);
    Avanzado g(p);
    for (const char* t : c.textos) EXPECT_TRUE(g.hay(t)) << c.nombre << ": " << t;
    // The chosen option is drawn as a disabled button, as with the open tab, so that type is what
    // shows it is selected.
    for (const char* t : c.elegidas) EXPECT_EQ(g.boton(t), "boton_desactivado") << c.nombre << ": " << t;
    if (std::string(c.nombre) == "por omisión") {
      // «Cada equipo», «Sí» and «No» appear in more than one group, so all their states are
      // compared in page order instead of just the first.
      auto tipos = [&](const char* t) {
        std::vector<std::string> v;
        for (const auto& h : g.botones(t)) v.push_back(h.tipo);
        return v;
      };
      // Los relays y el descubrimiento en «Cada equipo»; cerrarse más, «No».
      EXPECT_EQ(tipos("Cada equipo"), (std::vector<std::string>{"boton_desactivado", "boton_desactivado"}));
      // The first «No» belongs to discovery, where «Cada equipo» is chosen, so it can be pressed;
      // the second is the chosen one of its group.
      EXPECT_EQ(tipos("No"), (std::vector<std::string>{"boton", "boton_desactivado"}));
      EXPECT_EQ(tipos("Sí"), (std::vector<std::string>{"boton", "boton"}));
    }
    if (std::string(c.nombre) == "vigilante que no está") {
      bool visto = false;
      // Key 9 belongs to none of the three devices, so there is no name to show and the dropdown
      // falls back to the key itself.
      for (const auto& h : g.s.todos())
        if (h.tipo == "desplegable" && h.texto == hexadecimal(llave(9))) visto = true;
      EXPECT_TRUE(visto) << "la llave del vigilante en hexadecimal";
    }
    if (std::string(c.nombre) == "los tuyos") {
      // With own relays neither of the other two modes is chosen, so both can be pressed. boton()
      // returns the first «Cada equipo», which is the one for relays.
      for (const char* o : {"Cada equipo", "Ninguno: solo directa"}) EXPECT_EQ(g.boton(o), "boton") << o;
    }
  }
}

TEST(Avanzado, EdadDeLaSenal) {
  struct Caso {
    std::uint64_t edad;
    const char* texto;
  };
  // Each unit is rounded down and changes exactly at its limit: 3599 s are 59 whole minutes, 3600
  // s are 1 h, 86,399 s are 23 h, and nine days and 5 s are still 9 days.
  const Caso casos[] = {
      {0, "hace menos de un minuto"}, {59, "hace menos de un minuto"}, {60, "hace 1 min"},
      {3599, "hace 59 min"},          {3600, "hace 1 h"},              {86'399, "hace 23 h"},
      {86'400, "hace 1 días"},        {86'400 * 9 + 5, "hace 9 días"},
  };
  for (const auto& c : casos) EXPECT_EQ(edad_de_senal(AHORA - c.edad, AHORA), c.texto) << c.edad;
  // Una señal del futuro (reloj atrasado) tiene edad 0.
  EXPECT_EQ(edad_de_senal(AHORA + 500, AHORA), "hace menos de un minuto");
  auto r = red({});
  r.latido = AHORA - 120;
  // The warning is added to the age of the last signal and does not replace it: 120 s still read
  // as 2 min.
  r.sin_latido = true;
  Panel p = panel_con(r);
  Avanzado g(p);
  EXPECT_TRUE(g.hay("Última señal: hace 2 min."));
  EXPECT_TRUE(g.hay("No llega su señal: este equipo puede estar aislado, o el equipo vigilante está apagado."));
}

TEST(Avanzado, OcupadoSoloQuedanLasEntradas) {
  auto r = red({});
  proto::Ajustes a;
  // Without a minimum already set there would be no «Quitar la mínima» to check.
  a.version_minima = proto::Version{1, 0, 0};
  a.control = llave(2);
  r.politica_doc->ajustes = a;
  Panel p = ocupado(panel_con(r));
  // The three boxes hold valid values, so their buttons would be active if the panel were idle;
  // being busy is the only reason left for them to be off.
  p.etiqueta_nueva = "nueva";
  p.relays_propios = "https://r.example";
  p.version_minima = "1.2.3";
  Avanzado g(p);
  for (const char* b : {"Añadir etiqueta", "Usar estos", "Fijar", "Quitar la mínima", "La ven", "Solo el suyo", "Libres",
                        "Gestionados", "Cada equipo", "Ninguno: solo directa", "Sí", "No"})
    for (const auto& h : g.botones(b)) EXPECT_EQ(h.tipo, "boton_desactivado") << b;
  // El vigilante, como texto; las entradas y la casilla siguen.
  for (const auto& h : g.s.todos()) EXPECT_NE(h.tipo, "desplegable") << h.texto;
  EXPECT_TRUE(g.hay("nas"));
  // Ticking the box only edits what will be asked for later, so it still sends its message while
  // busy.
  ASSERT_TRUE(g.s.clic_en("cortar a los más viejos"));
  const auto m = mensajes(g.s);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_TRUE(m[0].si<MensajePanel::ExcluirViejas>()->si);
}

}  // namespace
}  // namespace panel
