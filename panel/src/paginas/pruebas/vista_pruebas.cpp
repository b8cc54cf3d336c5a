// La ventana entera: las dos disposiciones, la navegación, la sección que se
// muestra, el aviso del respaldo y las capas modales.
#include <gtest/gtest.h>

#include "estados.hpp"
#include "paginas/estilos.hpp"
#include "paginas/secciones.hpp"
#include "pincel/compositor.hpp"

namespace panel {
namespace {

using prueba::Ventana;

// It has to match the text on screen letter for letter. Several tests check that it is absent, and
// those would pass for the wrong reason if the wording drifted; the tests that expect it to be
// present guard against that.
const char* const kAvisoRespaldo =
    "Falta el respaldo en papel de la llave raíz: si este equipo se pierde, sin él la red ya no se podrá administrar.";

// Collects the texts in the order the simulator walks the tree, leaving out other kinds of
// elements. Tests that compare slices or whole lists depend on that order.
std::vector<std::string> textos(Ventana& v) {
  std::vector<std::string> r;
  for (const auto& h : v.sim.todos())
    if (h.tipo == "texto") r.push_back(h.texto);
  return r;
}

TEST(Vista, AntesDeLaPrimeraRespuestaSoloCargando) {
  // Aunque el equipo administre la red: sin respuesta no se sabe.
  Panel p = prueba::sin_respuesta();
  // Selects a section reserved for administrators, to check that a stored choice does not show
  // anything before the role is known.
  p.seccion = Seccion::EstaRed;
  Ventana v(std::move(p));
  // The complete list, so a navigation entry or a notice appearing too early would fail.
  EXPECT_EQ(textos(v), (std::vector<std::string>{"…", "Cargando…"}));
  EXPECT_TRUE(v.sim.por_id("pagina"));
}

TEST(Vista, NavegacionSegunElRol) {
  struct Caso {
    std::string nombre;
    std::function<Panel()> crear;
    std::vector<std::string> navegacion;
  };
  const std::vector<std::string> delegado = {"Red",         "Equipos", "Recursos", "Auditoría",
                                             "Este equipo", "Redes",   "Registro"};
  // The main administrator gets the delegate's entries plus a heading, "Administración", and three
  // sections between "Auditoría" and "Este equipo".
  const std::vector<std::string> principal = {"Red",     "Equipos",         "Recursos", "Auditoría",
                                              "Administración", "Política", "Administradores", "Esta red",
                                              "Este equipo", "Redes", "Registro"};
  // The busy delegate has the same list as the idle one: being busy must not hide entries.
  const std::vector<Caso> casos = {
      {"delegado", prueba::delegado, delegado},
      {"delegado ocupado", [] { return prueba::ocupado(prueba::delegado()); }, delegado},
      {"principal", prueba::principal, principal},
  };
  for (const auto& c : casos) {
    Ventana v(c.crear());
    auto t = textos(v);
    // Los textos de la navegación están tras los de la cabecera (4) y antes
    // de la página.
    ASSERT_GT(t.size(), 4 + c.navegacion.size()) << c.nombre;
    // Skips the four header texts and takes as many as expected; for the delegate that is
    // positions 4 to 10. The size check above keeps the end iterator within the list.
    EXPECT_EQ(std::vector<std::string>(t.begin() + 4, t.begin() + 4 + static_cast<long>(c.navegacion.size())),
              c.navegacion)
        << c.nombre;
  }
  // Un miembro no tiene navegación.
  Ventana m(prueba::miembro());
  // One entry from the middle of the list and the last one stand for the whole navigation.
  EXPECT_FALSE(m.hay("Auditoría"));
  EXPECT_FALSE(m.hay("Registro"));
}

TEST(Vista, NavegarMandaLaSeccionTambienOcupado) {
  // Being busy blocks operations, not moving around, so both rounds expect the same messages.
  for (bool ocupado : {false, true}) {
    Panel p = prueba::principal();
    p.ocupado = ocupado;
    Ventana v(std::move(p));
    for (auto [texto, seccion] : std::vector<std::pair<const char*, Seccion>>{
             {"Recursos", Seccion::Recursos}, {"Esta red", Seccion::EstaRed}, {"Registro", Seccion::Registro}}) {
      ASSERT_TRUE(v.sim.clic_en(texto));
      const auto m = v.mensajes();
      ASSERT_FALSE(m.empty());
      ASSERT_TRUE(m.back().si<MensajePanel::AbrirSeccion>()) << texto;
      EXPECT_EQ(m.back().si<MensajePanel::AbrirSeccion>()->seccion, seccion);
    }
  }
}

TEST(Vista, SeccionEfectiva) {
  struct Caso {
    std::function<Panel()> crear;
    Seccion guardada, mostrada;
  };
  // A delegate who has a section of the main administrator stored sees Equipos instead, and so do
  // a member and a panel without a response. Auditoria shows that a delegate's permitted section
  // is kept.
  const std::vector<Caso> casos = {
      {prueba::delegado, Seccion::Administradores, Seccion::Equipos},
      {prueba::delegado, Seccion::Politica, Seccion::Equipos},
      {prueba::delegado, Seccion::EstaRed, Seccion::Equipos},
      {prueba::delegado, Seccion::Auditoria, Seccion::Auditoria},
      {prueba::principal, Seccion::Administradores, Seccion::Administradores},
      {prueba::miembro, Seccion::EstaRed, Seccion::Equipos},
      {prueba::sin_respuesta, Seccion::Politica, Seccion::Equipos},
  };
  for (const auto& c : casos) {
    Panel p = c.crear();
    p.seccion = c.guardada;
    EXPECT_EQ(seccion_efectiva(p), c.mostrada);
    // The fallback only affects what is shown. The stored section must stay as it was, or the
    // user's choice would be lost.
    EXPECT_EQ(p.seccion, c.guardada);
  }
}

TEST(Vista, DelegadoConLaSeccionTresVeEquiposResaltado) {
  auto compositor = pincel::compositor::crear({}, std::nullopt, prueba::motor(), nullptr);
  ASSERT_TRUE(compositor);
  // The window receives this renderer as a raw pointer, so it is created first and destroyed after
  // the window. The same order keeps the compositor alive longer than the renderer.
  auto r = compositor.valor()->crear_renderizador();
  Panel p = prueba::delegado();
  p.seccion = Seccion::Administradores;
  Ventana v(std::move(p));
  v.sim.usar_renderizador(r.get());
  EXPECT_FALSE(v.hay("Administradores"));
  const auto equipos = v.sim.por_texto("Equipos");
  const auto recursos = v.sim.por_texto("Recursos");
  ASSERT_TRUE(equipos && recursos);
  const auto rgba = v.sim.captura(*r);
  const auto pixel = [&](float x, float y) {
    // Pixels are stored row by row with four bytes each, so the index is (y * 1040 + x) * 4; on
    // the first row, x = 190 starts at byte 760. The 1040 has to equal the width of the capture,
    // or the samples would come from other places.
    const std::size_t i = (static_cast<std::size_t>(y) * 1040 + static_cast<std::size_t>(x)) * 4;
    return telar::Color{rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, 1};
  };
  // Channels go from 0 to 1, so 0.01 allows about two and a half steps out of 255, enough to
  // absorb rounding between the theme colour and the drawn one.
  const auto cerca = [](telar::Color a, telar::Color b) {
    return std::abs(a.r - b.r) < 0.01f && std::abs(a.g - b.g) < 0.01f && std::abs(a.b - b.b) < 0.01f;
  };
  // A la derecha de la etiqueta, dentro del botón: el fondo del elegido en
  // "Equipos" y el de la columna en "Recursos".
  const auto t = prueba::tema(false);
  EXPECT_TRUE(cerca(pixel(190, equipos->centro().y), t.extendida.fondo.debil.color));
  EXPECT_TRUE(cerca(pixel(190, recursos->centro().y), t.extendida.fondo.mas_debil.color));
}

TEST(Vista, AvisoDelRespaldoEnCadaPaginaSalvoEstaRed) {
  // Walks the sections by number, so it assumes they run from 0 to 7 with EstaRed as 4. Reordering
  // or adding sections means updating this loop and the exception.
  for (std::uint8_t s = 0; s < 8; ++s) {
    Panel p = prueba::principal();
    p.seccion = static_cast<Seccion>(s);
    Ventana v(std::move(p));
    EXPECT_EQ(v.hay(kAvisoRespaldo), s != 4) << int(s);
  }
  // Sin el respaldo pendiente, en ninguna.
  Panel sin = prueba::principal();
  // The response is copied, changed and wrapped again inside a lambda called on the spot, which
  // leaves the rest of the state as in the base panel.
  sin.estado = [] {
    auto r = *prueba::principal().estado.valor();
    r.respaldo_pendiente = false;
    return Respuesta<proto::RespuestaApi>::bien(r);
  }();
  Ventana v(std::move(sin));
  EXPECT_FALSE(v.hay(kAvisoRespaldo));
}

TEST(Vista, HacerloAhoraAbreEstaRed) {
  std::vector<Encargo> encargos;
  // With the update function in place the click really changes the panel, so the checks after it
  // look at the page that was opened and not only at the message.
  Ventana v(prueba::principal(), 1, prueba::actualizacion(&encargos));
  ASSERT_TRUE(v.sim.clic_en("Hacerlo ahora"));
  const auto m = v.mensajes();
  // A single message: the button only navigates and starts nothing else.
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].si<MensajePanel::AbrirSeccion>()->seccion, Seccion::EstaRed);
  EXPECT_FALSE(v.hay(kAvisoRespaldo));
  EXPECT_TRUE(v.hay("Esta red"));
  EXPECT_TRUE(v.hay("Respaldo en papel"));
}

TEST(Vista, ElAvisoVaAntesQueElDelRespaldo) {
  Panel p = prueba::principal();
  p.aviso = Aviso{false, "No se pudo."};
  Ventana v(std::move(p));
  const auto aviso = v.sim.por_texto("No se pudo.");
  const auto respaldo = v.sim.por_texto(kAvisoRespaldo);
  ASSERT_TRUE(aviso && respaldo);
  // The vertical coordinate grows downwards, so the smaller one is higher on the page.
  EXPECT_LT(aviso->limites.y, respaldo->limites.y);
  ASSERT_TRUE(v.sim.clic_en("✕"));
  EXPECT_TRUE(v.mensajes().back().si<MensajePanel::CerrarAviso>());
}

TEST(Vista, LaConfirmacionVaEncimaDelFormularioYSoloElla) {
  Panel p = prueba::principal();
  // The form and the pending operation are set together, so both layers compete for the same
  // window.
  p.formulario = Formulario::CrearRed;
  p.pendiente = OperacionPendiente{Operacion::SalirDeRed{"casa"}, {}, {}, {}};
  Ventana v(std::move(p));
  // Pulsar donde está la navegación o la página de debajo no manda nada.
  for (telar::Punto punto : {telar::Punto{100, 117}, telar::Punto{600, 100}, telar::Punto{20, 640}}) v.sim.clic(punto);
  EXPECT_TRUE(v.mensajes().empty());
  // El "Cancelar" de la confirmación es el último en el orden del árbol.
  std::optional<telar::Hallado> cancelar;
  // The loop keeps overwriting the result, so it ends with the last match. Taking the first one
  // could pick a "Cancelar" that belongs to the form underneath.
  for (const auto& h : v.sim.todos())
    if (h.texto == "Cancelar") cancelar = h;
  ASSERT_TRUE(cancelar);
  v.sim.clic(cancelar->centro());
  // Exactly one message shows that the click reached the confirmation and did not also pass
  // through to the form.
  ASSERT_EQ(v.mensajes().size(), 1u);
  EXPECT_TRUE(v.mensajes()[0].si<MensajePanel::Cancelar>());
  ASSERT_TRUE(v.sim.clic_en("Salir de la red"));
  EXPECT_TRUE(v.mensajes().back().si<MensajePanel::Confirmar>());
}

TEST(Vista, UnFormularioAbiertoTapaLaPagina) {
  Panel p = prueba::principal();
  p.formulario = Formulario::Unirse;
  Ventana v(std::move(p));
  // These points are fixed coordinates. If the layout moves, they must be updated to keep falling
  // on the navigation and the header; otherwise an empty list of messages would prove nothing.
  v.sim.clic({100, 117});  // "Equipos" en la navegación
  v.sim.clic({600, 30});   // la cabecera
  EXPECT_TRUE(v.mensajes().empty());
}

TEST(Vista, IconosConLosMismosBytes) {
  // El documento de cada sección es siempre el mismo (de él sale el id de la
  // imagen) y distinto del de las demás.
  for (std::uint8_t s = 0; s < 8; ++s) {
    const std::string a = documento_de_icono(static_cast<Seccion>(s));
    EXPECT_EQ(a, documento_de_icono(static_cast<Seccion>(s)));
    // rfind at position 0 checks only the beginning: each document must open with this same
    // header, and the drawing that follows is what sets the sections apart.
    EXPECT_EQ(a.rfind(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="black")", 0), 0u);
    // Comparing only with lower numbers covers each pair once, 28 in all for eight sections.
    for (std::uint8_t t = 0; t < s; ++t) EXPECT_NE(a, documento_de_icono(static_cast<Seccion>(t)));
  }
}

}  // namespace
}  // namespace panel
