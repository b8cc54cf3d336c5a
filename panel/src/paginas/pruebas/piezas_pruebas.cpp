// Las piezas comunes, el aspecto y la cabecera de la red: lo que muestran,
// qué botones quedan activos y qué mandan.
#include <gtest/gtest.h>

#include "estados.hpp"
#include "paginas/cabecera.hpp"
#include "paginas/piezas.hpp"

namespace panel {
namespace {

using prueba::Ventana;

// Un elemento suelto en el simulador.
struct Suelto {
  // The function is kept and called to build the view, so whatever the lambdas of the tests
  // capture by reference must live as long as the Suelto.
  explicit Suelto(std::function<Elemento()> f, telar::Tamano t = {600, 200})
      : app(std::move(f), prueba::tema(false)), sim(app, prueba::motor(), t) {}
  // Must stay declared before sim: members are built in the order of declaration, and sim is built
  // from app.
  telar::AplicacionElemento app;
  telar::Simulador sim;
};

TEST(Aspecto, ColoresFijosSegunLaPaleta) {
  EXPECT_EQ(color_tarjeta(prueba::tema(false)), telar::color_hex(0xFFFFFF));
  EXPECT_EQ(color_tarjeta(prueba::tema(true)), telar::color_hex(0x2C2C2E));
  EXPECT_EQ(color_tenue(prueba::tema(false)), telar::color_hex(0x5F6368));
  EXPECT_EQ(color_tenue(prueba::tema(true)), telar::color_hex(0xA1A1A6));
}

TEST(Aspecto, BotonesDesactivados) {
  for (bool oscuro : {false, true}) {
    const auto t = prueba::tema(oscuro);
    // When disabled, the main button takes half opacity on both background and text. The text is
    // compared with its own alpha times 0.5, not with a fixed 0.5, so a translucent base colour
    // would also pass.
    const auto principal = estilo_boton_principal(t, telar::EstadoInteraccion::Desactivado);
    const auto& fondo = std::get<telar::dibujo::Fondo::Color>(principal.fondo->forma).color;
    EXPECT_EQ(fondo, con_alfa(t.extendida.primario.base.color, 0.5f));
    EXPECT_FLOAT_EQ(principal.texto->a, t.extendida.primario.base.texto.a * 0.5f);
    // El secundario conserva su superficie y su borde; solo apaga el texto.
    const auto sec = estilo_boton_secundario(t, telar::EstadoInteraccion::Desactivado);
    EXPECT_EQ(std::get<telar::dibujo::Fondo::Color>(sec.fondo->forma).color, color_tarjeta(t));
    EXPECT_EQ(sec.borde.color, t.extendida.fondo.fuerte.color);
    EXPECT_EQ(*sec.texto, con_alfa(color_tenue(t), 0.6f));
  }
}

TEST(Aspecto, NavegacionYFilaAlPulsar) {
  const auto t = prueba::tema(false);
  // The navigation entry loses its background while pressed but has one under the pointer, whereas
  // a selectable row does keep a background when pressed.
  EXPECT_FALSE(estilo_navegacion(false)(t, telar::EstadoInteraccion::Pulsado).fondo);
  EXPECT_TRUE(estilo_navegacion(false)(t, telar::EstadoInteraccion::Encima).fondo);
  EXPECT_TRUE(estilo_fila_seleccionable(false)(t, telar::EstadoInteraccion::Pulsado).fondo);
}

// La marca de una casilla y la palanca de un interruptor se leen sobre lo que
// tienen debajo en cada estado y en las dos paletas, con la misma regla que
// el texto (contraste 4,5): la palanca apagada no se pierde en su carril ni
// la marca cambia a un color ilegible al pasar por encima.
TEST(Aspecto, MarcaYPalancaSeLeenSobreSuRelleno) {
  using E = telar::EstadoInteraccion;
  for (bool oscuro : {false, true}) {
    const auto t = prueba::tema(oscuro);
    // The box is tried only when checked, since without the mark there is nothing to read. The
    // switch is tried both on and off because its lever is visible in either position.
    for (E e : {E::Activo, E::Encima, E::Pulsado, E::Desactivado}) {
      const auto c = telar::estilo::casilla(t, e, true);
      const auto& relleno = std::get<telar::dibujo::Fondo::Color>(c.fondo.forma).color;
      EXPECT_GE(telar::contraste(c.marca, relleno), 4.5f) << oscuro << " casilla " << int(e);
      for (bool activo : {false, true}) {
        const auto i = telar::estilo::interruptor(t, e, activo);
        EXPECT_GE(telar::contraste(i.palanca, i.fondo), 4.5f) << oscuro << " interruptor " << int(e) << activo;
      }
    }
    // Desactivadas, marca y palanca a media opacidad, como el texto.
    EXPECT_FLOAT_EQ(telar::estilo::casilla(t, E::Desactivado, true).marca.a, 0.5f);
    EXPECT_FLOAT_EQ(telar::estilo::interruptor(t, E::Desactivado, true).palanca.a, 0.5f);
    EXPECT_FLOAT_EQ(telar::estilo::casilla(t, E::Activo, true).marca.a, 1.0f);
  }
}

TEST(Aspecto, TextosDeAccionesYChoques) {
  // Numbers with no text are skipped and leave no gap or extra comma: {1, 7, 3} gives two names,
  // and {9} gives the same empty text as an empty list. The names follow the order of the numbers.
  EXPECT_EQ(texto_de_acciones({1, 7, 3}), "miembros, recursos");
  EXPECT_EQ(texto_de_acciones({}), "");
  EXPECT_EQ(texto_de_acciones({9}), "");
  proto::Choque c;
  c.interfaz = "Ethernet";
  // The network is packed with the first octet in the highest byte, so 192, 168 and 1 shifted by
  // 24, 16 and 8 bits, with a last octet of 0, print as 192.168.1.0.
  c.red = (192u << 24) | (168u << 16) | (1u << 8);
  c.prefijo = 24;
  EXPECT_EQ(texto_de_choques({c}), "Ethernet (192.168.1.0/24)");
}

TEST(Aspecto, LaAyudaLargaSeParteYQuedaDentro) {
  const std::string larga(60, 'x');
  std::string texto;
  for (int i = 0; i < 12; ++i) texto += "una explicación bastante larga ";
  // The flexible space pushes the badge against the right edge, the hardest place for the bubble:
  // centred under the badge it would leave the window, so it has to shift left.
  Suelto s([&] { return telar::fila(telar::espacio_horizontal(), insignia_ayuda(texto)).ancho(telar::Longitud::llenar()); },
           {600, 400});
  auto insignia = s.sim.por_texto("?");
  ASSERT_TRUE(insignia);
  s.sim.mover(insignia->centro());
  // The bubble does not appear as soon as the pointer arrives. The simulated clock has to advance
  // before it can be searched for.
  s.sim.avanzar(std::chrono::seconds(2));
  auto burbuja = s.sim.por_texto(texto);
  ASSERT_TRUE(burbuja);
  // The bubble is at most 340 wide and has 12 of padding on each side, which leaves 316 for the
  // text. The extra 0.5 absorbs rounding in the layout.
  EXPECT_LE(burbuja->limites.ancho, 340 - 24 + 0.5f);
  EXPECT_GT(burbuja->limites.alto, 20);  // varias líneas
  EXPECT_LE(burbuja->limites.x + burbuja->limites.ancho, 600);
  EXPECT_GE(burbuja->limites.y, insignia->limites.y + insignia->limites.alto);
  // Pegada al borde derecho de la ventana: el marco del consejo (5) y la
  // burbuja (12) quedan entre el texto y el borde.
  EXPECT_NEAR(burbuja->limites.x + burbuja->limites.ancho, 600 - 5 - 12, 1.0f);
  // Debajo de la insignia (la caja de 18, no su "?"), a 6, más el marco (5)
  // y la burbuja (10).
  std::optional<telar::Hallado> caja;
  for (const auto& h : s.sim.todos())
    if (h.tipo == "consejo") caja = h;
  ASSERT_TRUE(caja);
  EXPECT_FLOAT_EQ(caja->limites.alto, 18);
  // From the top of the box: its height of 18, the gap of 6, the frame of 5 and the padding of 10,
  // so the text starts 39 below it. Changing one of these sizes in the badge means changing it
  // here.
  EXPECT_NEAR(burbuja->limites.y, caja->limites.y + 18 + 6 + 5 + 10, 0.5f);
}

TEST(Aspecto, LaAyudaCortaNoEstiraLaBurbuja) {
  // The space of 40 keeps the badge away from the left edge, and the window leaves plenty of room
  // on the right, so here the bubble can stay centred.
  Suelto s([] { return telar::fila(telar::espacio(40, 0), insignia_ayuda("Corta.")); }, {600, 200});
  auto insignia = s.sim.por_texto("?");
  ASSERT_TRUE(insignia);
  s.sim.mover(insignia->centro());
  s.sim.avanzar(std::chrono::seconds(2));
  auto burbuja = s.sim.por_texto("Corta.");
  ASSERT_TRUE(burbuja);
  // The maximum width is a limit and not a fixed size: a short text gets a bubble of its own
  // width.
  EXPECT_LT(burbuja->limites.ancho, 80);
  // Centrada bajo la insignia.
  EXPECT_NEAR(burbuja->limites.x + burbuja->limites.ancho / 2, insignia->centro().x, 1.0f);
}

TEST(Piezas, BotonConMotivo) {
  struct Caso {
    AccionBoton accion;
    bool activo;
    std::string motivo;
  };
  // A disabled action may come with or without a reason. Without one the button is shown alone,
  // with no empty text beside it.
  const std::vector<Caso> casos = {
      {AccionBoton::activa(MensajePanel::CerrarAviso{}), true, ""},
      {AccionBoton::inactiva("Escribe un nombre."), false, "Escribe un nombre."},
      {AccionBoton::inactiva(), false, ""},
  };
  for (const auto& c : casos) {
    Suelto s([&] { return boton_con_motivo(boton_de("Crear", kLetraTitulo, estilo_boton_principal), c.accion); });
    auto boton = s.sim.por_texto("Crear");
    ASSERT_TRUE(boton);
    s.sim.clic(boton->centro());
    // The click is made in every case, so a disabled button is shown to ignore it rather than just
    // to look dimmed.
    EXPECT_EQ(s.sim.mensajes_de<MensajePanel>().size(), c.activo ? 1u : 0u);
    // El motivo, si lo hay, en la misma fila a la derecha del botón.
    std::size_t textos = 0;
    // Counting the texts proves that nothing else is drawn: one for the label, two when there is a
    // reason.
    for (const auto& h : s.sim.todos())
      if (h.tipo == "texto") ++textos;
    EXPECT_EQ(textos, c.motivo.empty() ? 1u : 2u);
    if (!c.motivo.empty()) {
      auto m = s.sim.por_texto(c.motivo);
      ASSERT_TRUE(m);
      EXPECT_GT(m->limites.x, boton->limites.x + boton->limites.ancho);
      EXPECT_LT(std::abs(m->centro().y - boton->centro().y), 2);
    }
  }
}

TEST(Piezas, BarraDeOpcionesSinMensajesNoReacciona) {
  for (bool ocupado : {false, true}) {
    Suelto s([&] {
      std::vector<OpcionBarra> o;
      // Option 1 is the chosen one and still receives a message when the bar is not busy, so its
      // silence comes from being chosen and not from having nothing to send.
      for (std::uint8_t i = 0; i < 3; ++i)
        o.push_back({"Opción " + std::to_string(i), i == 1,
                     ocupado ? std::nullopt : std::optional<MensajePanel>(MensajePanel::PestanaPolitica{i})});
      return barra_de_opciones(std::move(o));
    });
    for (const char* t : {"Opción 0", "Opción 1", "Opción 2"}) s.sim.clic_en(t);
    const auto m = s.sim.mensajes_de<MensajePanel>();
    // La elegida nunca manda nada.
    ASSERT_EQ(m.size(), ocupado ? 0u : 2u);
    if (!ocupado) {
      EXPECT_EQ(m[0].si<MensajePanel::PestanaPolitica>()->pestana, 0);
      EXPECT_EQ(m[1].si<MensajePanel::PestanaPolitica>()->pestana, 2);
    }
  }
}

TEST(Piezas, AcortarMedio) {
  const std::string t28(28, 'a');
  // The limit is 28 bytes inclusive. With 29, the first 12 and the last 12 are kept and the 5 in
  // the middle, "XYZAB", become "…".
  EXPECT_EQ(acortar_medio(t28), t28);
  const std::string t29 = "0123456789ab" + std::string("XYZAB") + "cdefghijklmn";
  ASSERT_EQ(t29.size(), 29u);
  EXPECT_EQ(acortar_medio(t29), "0123456789ab…cdefghijklmn");
  // El byte 13 cae dentro de «ñ»: entero.
  const std::string partido = "01234567890ñ" + std::string(20, 'z');
  EXPECT_EQ(acortar_medio(partido), partido);
}

TEST(Piezas, CopiarCopiaElValorEntero) {
  const std::string valor = prueba::hex_largo();
  Suelto s([&] { return fila_valor_copiable("Id de la red", valor); }, {700, 100});
  // What is seen is the shortened value, but the message of "Copiar" must carry the whole one.
  // Sending the visible text would put the "…" on the clipboard.
  EXPECT_TRUE(s.sim.por_texto(acortar_medio(valor)));
  EXPECT_FALSE(s.sim.por_texto(valor));
  ASSERT_TRUE(s.sim.clic_en("Copiar"));
  const auto m = s.sim.mensajes_de<MensajePanel>();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].si<MensajePanel::Copiar>()->texto, valor);
}

TEST(Piezas, TextoDeEnlace) {
  struct Caso {
    proto::EquipoApi equipo;
    bool largo;
    Enlace esperado;
  };
  // The last number is a latency in microseconds, shown in milliseconds rounded up: 1500 gives 2,
  // 1 gives 1, 42000 gives 42 and 42001 gives 43. Only an exact 0 reads "0 ms". The long form
  // changes the wording for a connection through an intermediary.
  const std::vector<Caso> casos = {
      {prueba::equipo("a", 1, true), true, {Tono::Bien, "este equipo"}},
      {prueba::equipo("b", 2, false, true, false, 1500), true, {Tono::Bien, "directa · 2 ms"}},
      {prueba::equipo("b", 2, false, true, false, 1), false, {Tono::Bien, "directa · 1 ms"}},
      {prueba::equipo("b", 2, false, true, false, 0), false, {Tono::Bien, "directa · 0 ms"}},
      {prueba::equipo("c", 3, false, true, true, 42000), true, {Tono::Atencion, "por un servidor intermedio (relay) · 42 ms"}},
      {prueba::equipo("c", 3, false, true, true, 42001), false, {Tono::Atencion, "por intermediario · 43 ms"}},
      {prueba::equipo("d", 4, false, false), false, {Tono::Apagado, "sin conexión"}},
  };
  for (const auto& c : casos) EXPECT_EQ(texto_de_enlace(c.equipo, c.largo), c.esperado) << c.esperado.texto;
}

TEST(Piezas, AvisoCerrableManda) {
  Suelto s([] { return aviso_cerrable(true, "Algo falló."); });
  EXPECT_TRUE(s.sim.por_texto("Algo falló."));
  ASSERT_TRUE(s.sim.clic_en("✕"));
  const auto m = s.sim.mensajes_de<MensajePanel>();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_TRUE(m[0].si<MensajePanel::CerrarAviso>());
}

TEST(Cabecera, SegunElEstado) {
  struct Caso {
    std::string nombre;
    Panel panel;
    std::vector<std::string> hay, no_hay;
  };
  auto ocultos = prueba::miembro();
  // The answer is replaced as a whole, built from the base one, so the two connected equipos of
  // prueba::miembro() do not reach this case.
  ocultos.estado = [] {
    auto r = prueba::respuesta_base();
    r.equipos_ocultos = true;
    return Respuesta<proto::RespuestaApi>::bien(r);
  }();
  auto sin_latido = prueba::miembro();
  // Both flags are set to fix which one wins: the missing signal takes the place of "En marcha",
  // the text for hidden equipos.
  sin_latido.estado = [] {
    auto r = prueba::respuesta_base();
    r.equipos_ocultos = true;
    r.sin_latido = true;
    return Respuesta<proto::RespuestaApi>::bien(r);
  }();
  auto sin_yo = prueba::con_respuesta([] {
    auto r = prueba::respuesta_base();
    r.equipos[0].yo = false;
    return r;
  }());
  std::vector<Caso> casos;
  casos.push_back({"sin respuesta", prueba::sin_respuesta(), {"…"}, {}});
  casos.push_back({"error", prueba::con_error(), {"El servicio de Tavro no está en marcha."}, {"…"}});
  casos.push_back({"miembro", prueba::miembro(), {"Red «casa»", "portatil.casa.internal · miembro", "2 de 2 equipos conectados"}, {}});
  casos.push_back({"base", prueba::con_respuesta(prueba::respuesta_base()), {"1 de 2 equipos conectados"}, {}});
  casos.push_back({"ocultos", std::move(ocultos), {"En marcha"}, {"2 de 2 equipos conectados"}});
  casos.push_back({"sin latido", std::move(sin_latido), {"Sin señal del equipo vigilante"}, {"En marcha"}});
  // The managed member gets the compact header, which keeps the network but drops the line with
  // the name and role.
  casos.push_back({"compacto", prueba::miembro_gestionado(), {"Red «casa»"}, {"portatil.casa.internal · miembro"}});
  // With no equipo marked yo there is no name to put before the role, so the role stands alone,
  // without the "·".
  casos.push_back({"sin yo", std::move(sin_yo), {"miembro"}, {}});
  casos.push_back({"delegado", prueba::delegado(), {"portatil.casa.internal · administrador delegado"}, {}});
  casos.push_back({"principal", prueba::principal(), {"portatil.casa.internal · administrador principal", "33 de 99 equipos conectados"}, {}});
  for (auto& c : casos) {
    Suelto s([&] { return etiqueta_de_rol(c.panel); }, {1040, 80});
    for (const auto& t : c.hay) EXPECT_TRUE(s.sim.por_texto(t)) << c.nombre << ": " << t;
    for (const auto& t : c.no_hay) EXPECT_FALSE(s.sim.por_texto(t)) << c.nombre << ": " << t;
  }
}

TEST(Cabecera, SinLatidoEnElColorDelPeligro) {
  auto p = prueba::con_respuesta([] {
    // Here the equipos are not hidden, unlike the "sin latido" case above, so the warning is also
    // shown to replace the count of connected equipos.
    auto r = prueba::respuesta_base();
    r.sin_latido = true;
    return r;
  }());
  // El punto es un texto "●" cuyo color lleva su contenedor.
  const auto t = prueba::tema(false);
  EXPECT_EQ(color_de_tono(t, Tono::Mal), t.paleta.peligro);
  EXPECT_EQ(color_de_tono(t, Tono::Apagado), con_alfa(color_tenue(t), 0.6f));
  Suelto s([&] { return etiqueta_de_rol(p); }, {1040, 80});
  EXPECT_TRUE(s.sim.por_texto("Sin señal del equipo vigilante"));
}

TEST(Alcance, TextosDeEtiquetas) {
  const Panel p = prueba::delegado();
  // The ids become names through the catalogue of the answer, in the order given. An id that is
  // not there appears as "#12", and with no answer every id takes that form, so no label is
  // silently lost.
  EXPECT_EQ(texto_de_etiquetas(p, {3, 9}), "oficina, casa");
  EXPECT_EQ(texto_de_etiquetas(p, {3, 12}), "oficina, #12");
  EXPECT_EQ(texto_de_etiquetas(prueba::sin_respuesta(), {3}), "#3");
  auto solo3 = prueba::con_respuesta([] {
    auto r = prueba::respuesta_base();
    r.catalogo = {{3, "oficina"}};
    return r;
  }());
  EXPECT_EQ(texto_de_etiquetas(solo3, {3, 9}), "oficina, #9");
}

TEST(Alcance, AvisoDeAlcance) {
  // Builds a delegate with just the scope and actions of the case, so that each row changes one
  // condition. An empty alcance means no limit by label, not an absence of permission.
  auto delegado_con = [](std::vector<std::uint32_t> alcance, std::vector<std::int32_t> acciones) {
    auto r = prueba::respuesta_base();
    r.rol = proto::RolDeEquipo::AdminDelegado;
    r.alcance = std::move(alcance);
    r.acciones = std::move(acciones);
    return prueba::con_respuesta(std::move(r));
  };
  const std::string fuera = "Esas etiquetas quedan fuera de tu alcance.";
  const std::string elige = "Elige al menos una etiqueta de tu alcance.";
  struct Caso {
    std::string nombre;
    Panel panel;
    std::vector<std::uint32_t> ids;
    std::optional<std::string> esperado;
  };
  std::vector<Caso> casos;
  // With a scope of {3}, every id must be inside it: {3} passes and {3, 9} fails because of the 9.
  // An empty selection gets its own message, since it would otherwise have no label outside the
  // scope to point at.
  casos.push_back({"{3} con {3}", delegado_con({3}, {1}), {3}, std::nullopt});
  casos.push_back({"{3} con {3,9}", delegado_con({3}, {1}), {3, 9}, fuera});
  casos.push_back({"{3} sin ids", delegado_con({3}, {1}), {}, elige});
  casos.push_back({"sin alcance, vacío", delegado_con({}, {1}), {}, std::nullopt});
  casos.push_back({"sin alcance, {9}", delegado_con({}, {1}), {9}, std::nullopt});
  // Without action 1 the answer is negative even though the scope has no limit, and it uses the
  // same text as a label outside the scope.
  casos.push_back({"sin la acción 1", delegado_con({}, {3}), {9}, fuera});
  casos.push_back({"principal", prueba::principal(), {}, std::nullopt});
  // A member has no permission at all, so even an empty selection gives the message about scope
  // and not the one asking for a label. Having no answer is treated the same way.
  casos.push_back({"miembro", prueba::miembro(), {}, fuera});
  casos.push_back({"sin respuesta", prueba::sin_respuesta(), {3}, fuera});
  for (auto& c : casos) EXPECT_EQ(aviso_de_alcance(c.panel, c.ids), c.esperado) << c.nombre;
}

TEST(Alcance, Puede) {
  const Panel d = prueba::delegado();  // alcance {3, 7}, acciones {1, 3}
  // A delegate needs both things: the action in its list and every label inside the scope. One
  // label outside, the 9 in {3, 9}, is enough to refuse.
  EXPECT_TRUE(d.puede(1, {3}));
  EXPECT_TRUE(d.puede(3, {3, 7}));
  EXPECT_FALSE(d.puede(3, {}));  // sin etiquetas, con alcance
  EXPECT_FALSE(d.puede(1, {3, 9}));
  EXPECT_FALSE(d.puede(2, {3}));  // no tiene la acción
  auto sin_alcance = prueba::delegado();
  sin_alcance.estado = [] {
    auto r = prueba::respuesta_base();
    r.rol = proto::RolDeEquipo::AdminDelegado;
    r.acciones = {3};
    return Respuesta<proto::RespuestaApi>::bien(r);
  }();
  // The empty set refused above is accepted here, because with no scope there is no label to
  // demand. The principal passes without having its actions checked.
  EXPECT_TRUE(sin_alcance.puede(3, {}));
  EXPECT_TRUE(prueba::principal().puede(2, {}));
  EXPECT_FALSE(prueba::miembro().puede(1, {}));
  // With no answer, or with a failed one, the role is unknown and nothing is allowed.
  EXPECT_FALSE(prueba::sin_respuesta().puede(1, {}));
  EXPECT_FALSE(prueba::con_error().puede(1, {}));
}

TEST(Alcance, EtiquetasDeAlcance) {
  auto d = prueba::con_respuesta([] {
    auto r = prueba::respuesta_base();
    r.rol = proto::RolDeEquipo::AdminDelegado;
    r.alcance = {7};
    return r;
  }());
  // The delegate gets only the labels of the catalogue that are in its scope, while the principal
  // gets the whole catalogue. With no answer the result is empty.
  auto e = d.etiquetas_de_alcance();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]->id, 7u);
  EXPECT_EQ(prueba::principal().etiquetas_de_alcance().size(), 3u);
  EXPECT_TRUE(prueba::sin_respuesta().etiquetas_de_alcance().empty());
}

}  // namespace
}  // namespace panel
