// La tarjeta de confirmación: sus textos por clase de operación, sus campos de
// frase, la pista, el botón que confirma y el foco en "frase".
#include <gtest/gtest.h>

#include "estados.hpp"

namespace panel {
namespace {

using prueba::Ventana;

// Puts the operation straight into the state, with its phrases empty, without going through the
// button that would ask for it.
Panel con_pendiente(Operacion op) {
  Panel p = prueba::principal();
  p.seccion = Seccion::Auditoria;
  p.pendiente = OperacionPendiente{std::move(op), {}, {}, {}};
  return p;
}

// Las entradas de texto de la ventana, de arriba abajo: su marcador (su
// texto en el recorrido) y su id.
std::vector<telar::Hallado> entradas(Ventana& v) {
  std::vector<telar::Hallado> r;
  for (const auto& h : v.sim.todos())
    if (h.tipo == "entrada") r.push_back(h);
  return r;
}

const std::string kFirma = "Se firma con la llave de la red, cifrada con tu frase.";

// Opens a new window for each operation, checks the card's texts and fields, and then presses its
// confirm button with nothing typed.
TEST(Confirmacion, TextosYCamposPorClase) {
  struct Caso {
    Operacion op;
    std::string titulo, explicacion, etiqueta;
    // Only the number of fields is compared, because secret inputs report an empty text.
    std::vector<std::string> campos;
  };
  const std::vector<std::string> una = {"Frase de la llave"};
  const std::vector<std::string> nuevas = {"Frase nueva", "Repite la frase nueva"};
  // RevocarEquipos comes twice because its title depends on the count: one machine is named,
  // «movil», while three become "Revocar 3 equipos".
  const std::vector<Caso> casos = {
      {Operacion::GuardarEquipo{"movil", {}}, "Guardar los cambios de «movil»", kFirma, "Confirmar", una},
      {Operacion::RevocarEquipos{{"movil"}}, "Revocar «movil»",
       "Es permanente: los equipos en marcha lo cortan en segundos. Para volver hará falta otra invitación.", "Revocar", una},
      {Operacion::RevocarEquipos{{"a", "b", "c"}}, "Revocar 3 equipos",
       "Es permanente: los equipos en marcha lo cortan en segundos. Para volver hará falta otra invitación.", "Revocar", una},
      {Operacion::EtiquetarEquipos{"oficina", {{"a", "oficina"}, {"b", "oficina"}}}, "Añadir la etiqueta «oficina» a 2 equipos",
       kFirma, "Confirmar", una},
      {Operacion::Invitar{}, "Crear la invitación", kFirma, "Confirmar", una},
      {Operacion::CambiarPolitica{{}}, "Cambiar la política de acceso", kFirma, "Confirmar", una},
      {Operacion::CrearRed{"oficina", ""}, "Crear la red «oficina»",
       "La frase cifra la llave de la red en este equipo. Si la pierdes no hay forma de recuperarla: guarda luego el "
       "respaldo en papel («Esta red» → «Respaldo en papel»).",
       "Confirmar", nuevas},
      {Operacion::SalirDeRed{"casa"}, "Salir de la red «casa»",
       "Es permanente: este equipo firma su propia revocación, los demás dejan de verlo y el servicio se detiene. Para "
       "volver hará falta otra invitación.",
       "Salir de la red", {}},
      {Operacion::DelegarAdmin{"ana", {}}, "Delegar la administración a «ana»", kFirma, "Confirmar", una},
      {Operacion::RevocarAdmin{"ana"}, "Revocar al administrador «ana»",
       "Es permanente: sus firmas dejan de valer. Sus equipos siguen en la red.", "Revocar", una},
      {Operacion::DeclararRecurso{"nas", {}}, "Declarar el recurso «nas»", kFirma, "Confirmar", una},
      {Operacion::QuitarRecurso{"nas"}, "Quitar el recurso «nas»",
       "Nadie llegará más a él por Tavro. Las reglas que lo nombran quedan, pero sin efecto.", "Quitar", una},
      {Operacion::CambiarDominio{"home.arpa"}, "Cambiar el dominio a «home.arpa»", kFirma, "Confirmar", una},
      {Operacion::RespaldarLlave{}, "Ver el respaldo de la llave raíz",
       "Quien tenga esas palabras controla la red: escríbelas en papel y guárdalas fuera de la computadora. No las "
       "copies ni les hagas captura.",
       "Mostrar", una},
      {Operacion::RestaurarLlave{}, "Restaurar la llave raíz",
       "La frase nueva cifrará la llave raíz restaurada en este equipo.", "Confirmar", nuevas},
      {Operacion::CambiarLlaveRed{{}}, "Cambiar la llave de la red",
       "Para cuando se filtró la llave de la red: se crea una nueva con los mismos equipos (salvo los que marcaste) y "
       "la vieja deja de valer. Los administradores delegados no pasan: vuelve a delegar.",
       "Cambiar la llave", {"Frase de la llave actual", "Frase nueva", "Repite la frase nueva"}},
      {Operacion::CrearLlaveAdmin{}, "Crear la llave de administrador",
       "La frase cifra la llave de administrador de este equipo. Con ella firmarás lo que el administrador principal "
       "te delegue.",
       "Confirmar", nuevas},
  };
  for (const auto& c : casos) {
    Ventana v(con_pendiente(c.op));
    EXPECT_TRUE(v.hay(c.titulo)) << c.titulo;
    EXPECT_TRUE(v.hay(c.explicacion)) << c.titulo;
    EXPECT_TRUE(v.hay(c.etiqueta)) << c.titulo;
    EXPECT_TRUE(v.hay("Cancelar")) << c.titulo;
    const auto e = entradas(v);
    // Stops the test on a mismatch.
    ASSERT_EQ(e.size(), c.campos.size()) << c.titulo;
    for (std::size_t i = 0; i < e.size(); ++i) {
      // Las entradas secretas no dan su texto al recorrido, ni el marcador: se
      // ven en las capturas.
      EXPECT_EQ(e[i].texto, "") << c.titulo;
      // Solo el primero lleva el id que enfoca la actualización.
      EXPECT_EQ(e[i].id.has_value(), i == 0) << c.titulo;
      if (i == 0) {
        EXPECT_EQ(*e[i].id, "frase");
      }
    }
    // Sin frases solo se puede confirmar la salida de una red.
    v.sim.clic_en(c.etiqueta);
    // The emptiness check goes first, since back() on an empty list is undefined. A disabled
    // button sends nothing, so confirma stays false for every card that asks for a phrase.
    const bool confirma = !v.mensajes().empty() && v.mensajes().back().si<MensajePanel::Confirmar>();
    // The expected class is that of SalirDeRed, the one case in the table with no fields.
    EXPECT_EQ(confirma, c.op.clase() == 6) << c.titulo;
  }
}

// Fills both phrases directly in the state, then checks which hint shows and whether the button
// sends its message.
TEST(Confirmacion, PistasYBotonDeLasFrasesNuevas) {
  struct Caso {
    std::string nueva, repetir;
    // Without a value, neither of the two hints may appear.
    std::optional<std::string> pista;
    bool activo;
  };
  const std::string doce_acentos = "áéíóúñáéíóúñ";  // 12 caracteres, 24 bytes
  // A hint and a disabled button are separate things: with 12 valid characters and an empty repeat
  // there is no hint, yet the button is off. An empty new phrase with "algo" repeated reports the
  // mismatch, not the length.
  const std::vector<Caso> casos = {
      {"", "", std::nullopt, false},
      {"abcdefghijk", "", "Al menos 12 caracteres.", false},
      {"abcdefghijk", "abcdefghijk", "Al menos 12 caracteres.", false},
      {doce_acentos, "", std::nullopt, false},
      {doce_acentos, doce_acentos, std::nullopt, true},
      {"", "algo", "Las frases no coinciden.", false},
      {"abcdefghijkl", "abcdefghijk", "Las frases no coinciden.", false},
      {"abcdefghijkl", "abcdefghijkl", std::nullopt, true},
  };
  for (const auto& c : casos) {
    Panel p = con_pendiente(Operacion::CrearLlaveAdmin{});
    p.pendiente->frase_nueva = TextoSecreto(c.nueva);
    p.pendiente->repetir_frase = TextoSecreto(c.repetir);
    Ventana v(std::move(p));
    // Both hints are looked for in every case, so an extra one fails as well as a missing one.
    for (const char* pista : {"Al menos 12 caracteres.", "Las frases no coinciden."})
      EXPECT_EQ(v.hay(pista), c.pista && *c.pista == pista) << c.nueva << " / " << c.repetir;
    v.sim.clic_en("Confirmar");
    // The window is new, so an active button leaves exactly one message and a disabled one leaves
    // none.
    EXPECT_EQ(v.mensajes().size(), c.activo ? 1u : 0u) << c.nueva << " / " << c.repetir;
  }
}

// Runs the whole path with the update function connected: ask for the operation, type the phrase,
// confirm with Enter, and look at the work ordered.
TEST(Confirmacion, EscribirYEnterPorLaActualizacion) {
  // Declared before the window because the update function receives its address and writes to it
  // on later events.
  std::vector<Encargo> encargos;
  Panel p = prueba::principal();
  p.seccion = Seccion::EstaRed;
  Ventana v(std::move(p), 1, prueba::actualizacion(&encargos));
  // "Ver las palabras…" pide la operación; la actualización enfoca "frase".
  ASSERT_TRUE(v.sim.clic_en("Ver las palabras…"));
  ASSERT_TRUE(v.app->panel.pendiente);
  // Enter sin frase: el botón está desactivado y la actualización no corre nada.
  v.sim.tecla(telar::Tecla::Intro);
  EXPECT_TRUE(v.app->panel.pendiente);
  EXPECT_FALSE(v.app->panel.ocupado);
  // There is no click on the field beforehand, so the text arrives only if the update has focused
  // it.
  v.sim.escribir("mi frase");
  ASSERT_TRUE(v.app->panel.pendiente);
  EXPECT_EQ(v.app->panel.pendiente->frase.texto(), "mi frase");
  const auto frases = v.sim.mensajes_de<MensajePanel>();
  // Typing must travel as a Frase message; the state is not written by the input itself.
  ASSERT_TRUE(frases.back().si<MensajePanel::Frase>());
  v.sim.tecla(telar::Tecla::Intro);
  // Confirming removes the card and marks the panel busy in the same step, whereas the earlier
  // Enter with no phrase changed neither.
  EXPECT_FALSE(v.app->panel.pendiente);
  EXPECT_TRUE(v.app->panel.ocupado);
  ASSERT_FALSE(encargos.empty());
  const auto& ultimo = encargos.back().partes;
  ASSERT_EQ(ultimo.size(), 1u);
  // get_if gives null if the part is of another kind, so the assertion must come before resp is
  // read.
  const auto* resp = std::get_if<Encargo::Respaldo>(&ultimo[0]);
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->frase.texto(), "mi frase");
}

// Starts with the card already open and checks both the state and the drawing after cancelling.
TEST(Confirmacion, CancelarQuitaLaTarjeta) {
  std::vector<Encargo> encargos;
  Ventana v(con_pendiente(Operacion::RevocarEquipos{{"movil"}}), 1, prueba::actualizacion(&encargos));
  std::optional<telar::Hallado> cancelar;
  // The loop does not stop at the first match, so the last "Cancelar" in the walk is the one
  // clicked, by its centre.
  for (const auto& h : v.sim.todos())
    if (h.texto == "Cancelar") cancelar = h;
  ASSERT_TRUE(cancelar);
  v.sim.clic(cancelar->centro());
  EXPECT_FALSE(v.app->panel.pendiente);
  // The title is gone from the redrawn window too, not just the operation from the state.
  EXPECT_FALSE(v.hay("Revocar «movil»"));
}

}  // namespace
}  // namespace panel
