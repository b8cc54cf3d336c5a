// La página de miembro, la tarjeta de este equipo y las redes de este equipo
// (la lista, unirse y crear).
#include <gtest/gtest.h>

#include "estados.hpp"
#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"

namespace panel {
namespace {

using prueba::Ventana;

// The role is set before cambiar runs, so the callback sees the final role and may still replace
// it. Each call starts from a new base answer, so changes do not leak between cases.
Panel con(std::function<void(proto::RespuestaApi&)> cambiar, proto::RolDeEquipo rol = proto::RolDeEquipo::Miembro) {
  auto r = prueba::respuesta_base();
  r.rol = rol;
  cambiar(r);
  return prueba::con_respuesta(std::move(r));
}

// Tells whether a button reacts by comparing the number of messages before and after the click. A
// text that is not on screen also gives false, so a false result covers both a disabled button and
// an absent one.
bool activo(Ventana& v, std::string_view boton) {
  const std::size_t antes = v.mensajes().size();
  if (!v.sim.clic_en(boton)) return false;
  return v.mensajes().size() > antes;
}

TEST(Miembro, SinServicio) {
  Ventana v(prueba::con_error());
  for (const char* t : {"Este equipo no está en ninguna red", "El servicio de Tavro no está en marcha.", "Unirse a una red",
                        "Crear una red", "Redes de este equipo", "Ver las redes de este equipo"})
    EXPECT_TRUE(v.hay(t)) << t;
  ASSERT_TRUE(v.sim.clic_en("Ver las redes de este equipo"));
  // back() is the message of the click just made, since new messages are added at the end.
  EXPECT_TRUE(v.mensajes().back().si<MensajePanel::CargarRedes>());
}

TEST(Miembro, QueSeMuestra) {
  struct Caso {
    std::string nombre;
    Panel panel;
    std::vector<std::string> hay, no_hay;
  };
  // Each case lists texts that must appear and texts that must not. The second list matters as
  // much as the first, because it fixes what a member is not shown when the network is managed or
  // its equipos are hidden.
  std::vector<Caso> casos;
  // Without an equipo marked yo there is no name to show, so the card falls back to the name of
  // the network. When the network is also managed, as in the next case, "En línea" appears as
  // well.
  casos.push_back({"sin este equipo", con([](auto& r) { r.equipos[0].yo = false; }),
                   {"Conectado a la red «casa»"}, {"Este equipo: portatil.casa.internal", "En línea"}});
  casos.push_back({"sin este equipo, gestionada", con([](auto& r) {
                     r.equipos[0].yo = false;
                     r.gestionado = true;
                   }),
                   {"Conectado a la red «casa»", "En línea"}, {"Este equipo: portatil.casa.internal"}});
  // Only the IPv4 is cleared: the name and the IPv6 address must still be shown, so a missing
  // address does not take the rest of the card with it.
  casos.push_back({"sin IPv4", con([](auto& r) { r.equipos[0].ipv4.clear(); }),
                   {"Este equipo: portatil.casa.internal", "fd7a:1c00:5e2b::1"}, {"100.90.0.1"}});
  // Managed and hidden at once: the managed notice is shown, and both the list of equipos and the
  // networks part disappear.
  casos.push_back({"gestionada y oculta", con([](auto& r) {
                     r.gestionado = true;
                     r.equipos_ocultos = true;
                   }),
                   {"En línea", "Esta red la gestiona su administrador."},
                   {"Equipos de la red (2)", "sobremesa.casa.internal", "Redes", "Unirse a otra red…"}});
  casos.push_back({"gestionada", prueba::miembro_gestionado(),
                   {"Equipos de la red (2)", "sobremesa.casa.internal", "movil.casa.internal",
                    "Esta red la gestiona su administrador."},
                   {"Redes", "Recursos (3)", "directa · 2 ms"}});
  // Hidden but not managed: a sentence replaces the list of other equipos, while the networks part
  // and its buttons remain. Compare with the managed cases, where "Redes" is absent.
  casos.push_back({"oculta sin recursos", con([](auto& r) { r.equipos_ocultos = true; }),
                   {"El administrador de la red no muestra los demás equipos.", "Redes", "Unirse a otra red…",
                    "Ver las redes de este equipo"},
                   {"Otros equipos (2)", "En línea"}});
  casos.push_back({"miembro", prueba::miembro(),
                   {"Otros equipos (2)", "directa · 2 ms", "por intermediario · 42 ms", "Recursos (3)",
                    "impresora.casa.internal", "vía IPv4 · responde", "vía IPv4 · no responde",
                    "vía IPv4 · sin datos de la pasarela"},
                   {"En línea"}});
  for (auto& c : casos) {
    Ventana v(std::move(c.panel));
    v.alta();
    for (const auto& t : c.hay) EXPECT_TRUE(v.hay(t)) << c.nombre << ": " << t;
    for (const auto& t : c.no_hay) EXPECT_FALSE(v.hay(t)) << c.nombre << ": " << t;
  }
}

TEST(Miembro, EstadoDeLosRecursos) {
  // No value and SinComprobar are different cases with different texts. The 9 lies outside the
  // named values and must read like SinComprobar, so a number the panel does not know still
  // produces a readable line.
  const std::vector<std::pair<std::optional<proto::EstadoRecurso>, std::string>> casos = {
      {std::nullopt, "sin datos de la pasarela"},
      {proto::EstadoRecurso::SinComprobar, "sin comprobar"},
      {proto::EstadoRecurso::Responde, "responde"},
      {proto::EstadoRecurso::NoResponde, "no responde"},
      {proto::EstadoRecurso::SinRuta, "la pasarela no tiene ruta a él"},
      {proto::EstadoRecurso::SinIpv4, "la pasarela no tiene IPv4 de Tavro"},
      {proto::EstadoRecurso::NoPuedeSerlo, "la pasarela no puede serlo (solo Linux)"},
      {static_cast<proto::EstadoRecurso>(9), "sin comprobar"},
  };
  for (const auto& [estado, texto] : casos) {
    Ventana v(con([&](auto& r) { r.recursos = {prueba::recurso("nas", estado)}; }));
    EXPECT_TRUE(v.hay("vía IPv4 · " + texto)) << texto;
  }
}

TEST(Miembro, UnirseAOtraRed) {
  struct Caso {
    std::string nombre;
    bool ocupado, uniendo;
  };
  // Either condition alone is enough to disable the button, so each is tried without the other.
  for (const auto& c : std::vector<Caso>{{"libre", false, false}, {"ocupado", true, false}, {"uniéndose", false, true}}) {
    Panel p = prueba::miembro();
    p.ocupado = c.ocupado;
    // An empty UnionEnCurso, with neither huella nor resultado, already counts as a join in
    // progress. What blocks the button is that the optional has a value, not what it contains.
    if (c.uniendo) p.union_.emplace();
    Ventana v(std::move(p));
    v.alta();
    EXPECT_EQ(activo(v, "Unirse a otra red…"), !c.ocupado && !c.uniendo) << c.nombre;
  }
  Ventana v(prueba::miembro());
  v.alta();
  ASSERT_TRUE(v.sim.clic_en("Unirse a otra red…"));
  EXPECT_EQ(v.mensajes().back().si<MensajePanel::AbrirFormulario>()->formulario, Formulario::Unirse);
}

// The list of networks is read apart from the state, so both the section and a successful read
// have to be set. Without the read, the section would show "Cargando…".
Panel en_redes(Panel p) {
  p.seccion = Seccion::Redes;
  p.redes = Respuesta<std::vector<proto::RedEquipo>>::bien(prueba::redes_de_prueba());
  return p;
}

TEST(EsteEquipo, LlaveYRestauracionSegunElRol) {
  const std::string raiz = "Este equipo tiene además la llave raíz.";
  const std::string delegado = "Con certificado vigente: administras lo que te delegaron.";
  const std::string sin_cert =
      "Aún sin certificado: pásale esta llave al administrador principal («Administradores» → «Delegar»).";
  struct Caso {
    std::string nombre;
    Panel panel;
    std::vector<std::string> hay, no_hay;
  };
  std::vector<Caso> casos;
  // With the root key on this equipo, neither recovering it nor creating an admin key is offered.
  // The delegate in the next case is the opposite: no root key here, so recovery appears.
  casos.push_back({"principal", en_redes(prueba::principal()), {"Este equipo", "Id en esta red", raiz},
                   {"Recuperar la llave raíz", "Crear la llave…"}});
  casos.push_back({"delegado", en_redes(prueba::delegado()), {delegado, "Recuperar la llave raíz"}, {raiz}});
  auto sin_yo = prueba::delegado();
  // Removes both the yo mark and the admin key from a copy of the answer. The id row and the
  // public key row then disappear, and the button to create the key takes their place.
  sin_yo.estado = [] {
    auto r = *prueba::delegado().estado.valor();
    r.equipos[0].yo = false;
    r.llave_admin.clear();
    return Respuesta<proto::RespuestaApi>::bien(r);
  }();
  casos.push_back({"sin yo ni llave", en_redes(std::move(sin_yo)), {"Llave de administrador", "Crear la llave…"},
                   {"Id en esta red", "Llave de administrador (pública)"}});
  for (auto& c : casos) {
    Ventana v(std::move(c.panel));
    v.alta();
    for (const auto& t : c.hay) EXPECT_TRUE(v.hay(t)) << c.nombre << ": " << t;
    for (const auto& t : c.no_hay) EXPECT_FALSE(v.hay(t)) << c.nombre << ": " << t;
  }
  // Un miembro con llave y sin certificado: la tarjeta suelta (la ventana de
  // miembro no la muestra; vive en la sección "Redes").
  const Panel miembro = con([](auto& r) { r.llave_admin = prueba::bytes_de(8, 32); });
  // The lambda holds miembro by reference and runs whenever the view is built, so miembro must
  // outlive app and s.
  telar::AplicacionElemento app([&] { return vista_este_equipo(miembro); }, prueba::tema(false));
  telar::Simulador s(app, prueba::motor(), {900, 600});
  EXPECT_TRUE(s.por_texto(sin_cert));
  EXPECT_TRUE(s.por_texto("Recuperar la llave raíz"));
}

TEST(EsteEquipo, BotonRestaurar) {
  struct Caso {
    std::string palabras;
    bool ocupado;
    std::optional<std::string> motivo;
    bool activo;
  };
  std::string doce, treinta_y_cuatro, treinta_y_cinco;
  for (int i = 0; i < 12; ++i) doce += "p ";
  // Thirty-four words with mixed separators: two tabs, a line break or three spaces, depending on
  // i % 3. A run of separators must count as one; counting each character would give far more than
  // 34.
  for (int i = 0; i < 34; ++i) treinta_y_cuatro += (i % 3 == 0 ? "p\t\t" : i % 3 == 1 ? "p\n" : "p   ");
  treinta_y_cinco = treinta_y_cuatro + " p";
  // The literal is split after \xA0 because a hex escape takes every hex digit that follows, and
  // the "d" of "dos" would be read as part of it.
  const std::string con_nbsp = "uno\xC2\xA0" "dos\xE3\x80\x80" "tres";  // U+00A0 y U+3000 separan
  // The count is shown as a reason only between 1 and 33 words: 12 gives "12 de 34 palabras.",
  // while empty or blank text gives none. From 34 on the button works, and 35 is accepted too.
  // Being busy disables it and hides the reason, even with 12 words.
  const std::vector<Caso> casos = {
      {"", false, std::nullopt, false},
      {"   ", false, std::nullopt, false},
      {doce, false, "12 de 34 palabras.", false},
      {con_nbsp, false, "3 de 34 palabras.", false},
      {treinta_y_cuatro, false, std::nullopt, true},
      {treinta_y_cinco, false, std::nullopt, true},
      {doce, true, std::nullopt, false},
      {treinta_y_cuatro, true, std::nullopt, false},
  };
  for (const auto& c : casos) {
    Panel p = en_redes(prueba::delegado());
    p.palabras_restaurar = TextoSecreto(c.palabras);
    p.ocupado = c.ocupado;
    Ventana v(std::move(p));
    v.alta();
    // Both messages are looked for in each case, so a wrong count fails as well as a missing one.
    for (const char* m : {"12 de 34 palabras.", "3 de 34 palabras."})
      EXPECT_EQ(v.hay(m), c.motivo && *c.motivo == m) << c.palabras;
    EXPECT_EQ(activo(v, "Restaurar…"), c.activo) << c.palabras;
    EXPECT_EQ(activo(v, "Crear la llave…"), false);  // el delegado ya tiene llave
    if (c.activo) {
      // The click inside activo on "Crear la llave…" sent nothing, so the last message is still
      // the one from "Restaurar…". The operation carries no words: they stay in the state of the
      // panel.
      EXPECT_EQ(v.mensajes().back().si<MensajePanel::Pedir>()->operacion, Operacion(Operacion::RestaurarLlave{}));
    }
    // Las palabras nunca se muestran en claro.
    if (!c.palabras.empty()) {
      EXPECT_FALSE(v.hay(c.palabras));
    }
  }
  // The line separator U+2028, the space U+205F and the no-break space U+00A0 all split words. The
  // blanks at both ends add none, so a, b, c and d make 4.
  EXPECT_EQ(contar_palabras(" a\u2028b\u205Fc\u00A0d "), 4u);
}

TEST(EsteEquipo, CrearLaLlave) {
  for (bool ocupado : {false, true}) {
    Panel p = en_redes(prueba::principal());
    // The principal normally has an admin key, which hides this button. A copy of the answer with
    // the key cleared makes it appear, so that only ocupado decides whether it reacts.
    p.estado = [] {
      auto r = *prueba::principal().estado.valor();
      r.llave_admin.clear();
      return Respuesta<proto::RespuestaApi>::bien(r);
    }();
    p.ocupado = ocupado;
    Ventana v(std::move(p));
    v.alta();
    EXPECT_EQ(activo(v, "Crear la llave…"), !ocupado);
    if (!ocupado) {
      EXPECT_EQ(v.mensajes().back().si<MensajePanel::Pedir>()->operacion, Operacion(Operacion::CrearLlaveAdmin{}));
    }
  }
}

TEST(Redes, ListaDeRedes) {
  Ventana v(en_redes(prueba::delegado()));
  EXPECT_TRUE(v.hay("Redes de este equipo"));
  EXPECT_TRUE(v.hay("Un equipo puede estar en varias redes, pero usa una a la vez."));
  EXPECT_TRUE(v.hay("Activa"));
  EXPECT_TRUE(v.hay("red «casa» · este equipo: portatil"));
  EXPECT_TRUE(v.hay("red «oficina» · este equipo: sin certificado vigente"));
  EXPECT_TRUE(v.hay("ya no estás en ella"));
  EXPECT_FALSE(v.hay("red «» · este equipo: sin certificado vigente"));  // la que dejó no tiene segunda línea
  // Un solo "Usar": el de «oficina»; la activa ofrece "Salir…".
  std::size_t usar = 0;
  // Counting the texts catches a second button, which a search by text would miss because it stops
  // at one match.
  for (const auto& h : v.sim.todos())
    if (h.tipo == "texto" && h.texto == "Usar") ++usar;
  EXPECT_EQ(usar, 1u);
  ASSERT_TRUE(v.sim.clic_en("Usar"));
  ASSERT_TRUE(v.sim.clic_en("Salir…"));
  const auto m = v.mensajes();
  // Two clicks, two messages, in the order of the clicks. "Usar" sends Ejecutar, with the words to
  // run and the text for success, while "Salir…" sends Pedir with the name of the active network.
  ASSERT_EQ(m.size(), 2u);
  const auto* ejecutar = m[0].si<MensajePanel::Ejecutar>();
  ASSERT_TRUE(ejecutar);
  EXPECT_EQ(ejecutar->palabras, (std::vector<std::string>{"cambiar", "oficina"}));
  EXPECT_EQ(ejecutar->texto_exito, "Red activa: «oficina».");
  EXPECT_EQ(m[1].si<MensajePanel::Pedir>()->operacion, Operacion(Operacion::SalirDeRed{"casa"}));
}

TEST(Redes, OcupadoOUniendose) {
  struct Caso {
    std::string nombre;
    bool ocupado, uniendo;
  };
  // "Unirse a una red…" and "Crear una red…" need the panel to be neither busy nor joining. The
  // case "uniéndose" separates them from the buttons on each network, which still react during a
  // join.
  for (const auto& c : std::vector<Caso>{{"libre", false, false}, {"ocupado", true, false}, {"uniéndose", false, true}}) {
    Panel p = en_redes(prueba::delegado());
    p.ocupado = c.ocupado;
    if (c.uniendo) p.union_.emplace();
    Ventana v(std::move(p));
    v.alta();
    EXPECT_EQ(activo(v, "Unirse a una red…"), !c.ocupado && !c.uniendo) << c.nombre;
    EXPECT_EQ(activo(v, "Crear una red…"), !c.ocupado && !c.uniendo) << c.nombre;
    // Usar y Salir… solo dependen de si el panel está ocupado.
    EXPECT_EQ(activo(v, "Usar"), !c.ocupado) << c.nombre;
    EXPECT_EQ(activo(v, "Salir…"), !c.ocupado) << c.nombre;
  }
}

TEST(Redes, LecturaDeLasRedes) {
  using R = Respuesta<std::vector<proto::RedEquipo>>;
  // Three states of the same read, each with its own text: a failure shows its message, a success
  // with no networks says so, and a read that has not arrived shows "Cargando…". An empty list
  // must not look like a pending one.
  Panel error = prueba::delegado();
  error.seccion = Seccion::Redes;
  error.redes = R::mal("No se pudo leer las redes.");
  EXPECT_TRUE(Ventana(std::move(error)).hay("No se pudo leer las redes."));
  Panel vacia = prueba::delegado();
  vacia.seccion = Seccion::Redes;
  vacia.redes = R::bien({});
  EXPECT_TRUE(Ventana(std::move(vacia)).hay("Este equipo no está en ninguna red."));
  Panel cargando = prueba::delegado();
  cargando.seccion = Seccion::Redes;
  // redes is left as the Panel creates it, which stands for a read that has not finished.
  EXPECT_TRUE(Ventana(std::move(cargando)).hay("Cargando…"));
}

// El formulario de unirse y el de crear, sobre la página sin red.
TEST(Unirse, BotonYProgreso) {
  struct Caso {
    std::string nombre;
    std::string codigo;
    bool ocupado;
    std::optional<UnionEnCurso> en_curso;
    std::string boton;
    bool activo;
    std::vector<std::string> hay;
  };
  // A join is running while resultado is empty. The huella may be missing at first and is shown
  // once it is known.
  auto corriendo = [](std::optional<std::string> huella) {
    UnionEnCurso u;
    u.huella = std::move(huella);
    return u;
  };
  // Setting resultado ends the join: without an error inside it was a success, with one it failed.
  // The outer optional tells whether it ended and the inner one how.
  auto acabada = [](std::optional<std::string> error) {
    UnionEnCurso u;
    u.huella = "ab12 cd34";
    u.resultado = FinDeEjecucion{std::move(error)};
    return u;
  };
  // The same place holds three buttons in turn: "Unirse" with no join, "Cancelar" while it runs
  // and "Listo" once it ends, well or badly. A busy panel disables "Unirse" without giving a
  // reason.
  std::vector<Caso> casos;
  casos.push_back({"sin código", "", false, std::nullopt, "Unirse", false, {"Pega el código de invitación."}});
  casos.push_back({"con código", "T1-abc", false, std::nullopt, "Unirse", true, {}});
  casos.push_back({"ocupado", "T1-abc", true, std::nullopt, "Unirse", false, {}});
  casos.push_back({"corriendo", "T1-abc", false, corriendo(std::nullopt), "Cancelar", true,
                   {"Uniéndose… Si el código pide aprobación, el administrador debe comparar esa huella."}});
  casos.push_back({"con huella", "T1-abc", false, corriendo("ab12 cd34"), "Cancelar", true,
                   {"Huella de este equipo:", "ab12 cd34"}});
  casos.push_back({"unido", "", false, acabada(std::nullopt), "Listo", true, {"Te uniste a la red.", "ab12 cd34"}});
  casos.push_back({"falló", "", false, acabada("El código caducó."), "Listo", true, {"El código caducó."}});
  for (auto& c : casos) {
    Panel p = prueba::con_error();
    p.union_codigo = c.codigo;
    p.ocupado = c.ocupado;
    if (c.en_curso) p.union_ = std::move(*c.en_curso);
    // Read before p is moved into the window, because after the move p no longer has a value that
    // can be relied on.
    const bool hay_union = p.union_.has_value();
    Ventana v(std::move(p));
    for (const auto& t : c.hay) EXPECT_TRUE(v.hay(t)) << c.nombre << ": " << t;
    EXPECT_EQ(v.hay("Pega el código de invitación."), c.nombre == "sin código") << c.nombre;
    // Mientras hay una unión, las entradas no están.
    EXPECT_EQ(v.hay("código de invitación"), !hay_union && c.codigo.empty()) << c.nombre;
    EXPECT_EQ(activo(v, c.boton), c.activo) << c.nombre;
    if (c.activo) {
      const auto m = v.mensajes();
      if (hay_union) {
        // "Cancelar" and "Listo" send the same message, CerrarUnion, so whoever receives it has to
        // look at the join itself to know whether it was still running.
        EXPECT_TRUE(m.back().si<MensajePanel::CerrarUnion>()) << c.nombre;
      } else {
        EXPECT_TRUE(m.back().si<MensajePanel::Unirse>()) << c.nombre;
      }
    }
  }
}

TEST(Unirse, EntradasMandan) {
  Ventana v(prueba::con_error());
  for (auto [marcador, texto] : std::vector<std::pair<const char*, const char*>>{
           {"código de invitación", "T1"}, {"nombre (opcional)", "Mi-Equipo"}, {"IP:PUERTO (opcional)", "1.2.3.4:5"}}) {
    // Each entry is found by its placeholder, which is visible only while the entry is empty. The
    // click gives it the focus so that the typed text goes there.
    auto e = v.sim.por_texto(marcador);
    ASSERT_TRUE(e) << marcador;
    v.sim.clic(e->centro());
    v.sim.escribir(texto);
  }
  const auto m = v.mensajes();
  // One message per entry, with the whole text typed. The clicks that move the focus send none,
  // otherwise there would be more than three.
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].si<MensajePanel::CodigoUnion>()->texto, "T1");
  EXPECT_EQ(m[1].si<MensajePanel::NombreUnion>()->texto, "Mi-Equipo");
  EXPECT_EQ(m[2].si<MensajePanel::PistaUnion>()->texto, "1.2.3.4:5");
}

TEST(CrearRed, BotonYDominio) {
  const std::string linea = "Debe ser «internal» o «home.arpa», o terminar en uno de ellos.";
  struct Caso {
    std::string nombre, dominio;
    bool ocupado;
    std::optional<std::string> motivo;
    bool error_de_dominio;
  };
  // The reason beside the button names one problem, and the missing name goes first: with an empty
  // name and the domain "casa" it says "Escribe un nombre.". The line about the domain is
  // independent, so it shows there too, and also while busy, when no reason is given.
  const std::vector<Caso> casos = {
      {"casa", "casa", false, "Revisa el dominio.", true},
      {"casa", "internal", false, std::nullopt, false},
      {"casa", "home.arpa", false, std::nullopt, false},
      {"casa", "casa.internal", false, std::nullopt, false},
      {"casa", "", false, std::nullopt, false},
      {"", "casa", false, "Escribe un nombre.", true},
      {"", "", false, "Escribe un nombre.", false},
      {"casa", "casa", true, std::nullopt, true},
  };
  for (const auto& c : casos) {
    Panel p = prueba::con_error();
    p.red_nueva_nombre = c.nombre;
    p.red_nueva_dominio = c.dominio;
    p.ocupado = c.ocupado;
    Ventana v(std::move(p));
    const std::string cual = c.nombre + "/" + c.dominio + (c.ocupado ? " ocupado" : "");
    for (const char* m : {"Revisa el dominio.", "Escribe un nombre."})
      EXPECT_EQ(v.hay(m), c.motivo && *c.motivo == m) << cual;
    EXPECT_EQ(v.hay(linea), c.error_de_dominio) << cual;
    // The button works just when the panel is not busy and there is no reason to show. An empty
    // domain is valid and gives no reason, so "casa" with no domain can be created.
    const bool activo_esperado = !c.ocupado && !c.motivo;
    EXPECT_EQ(activo(v, "Crear"), activo_esperado) << cual;
    if (activo_esperado) {
      // The operation takes the name and the domain as typed. An empty domain is sent empty; the
      // form puts no default in its place.
      EXPECT_EQ(v.mensajes().back().si<MensajePanel::Pedir>()->operacion,
                Operacion(Operacion::CrearRed{c.nombre, c.dominio}));
    }
  }
}

}  // namespace
}  // namespace panel
