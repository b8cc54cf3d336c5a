// Los controles en el simulador: la entrada de texto, la lista desplegable,
// el consejo, el desplazamiento, el foco por id, el portapapeles y la
// entrada mala.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "comun.hpp"

namespace telar {
namespace {

using prueba::motor;
using namespace std::chrono_literals;

// Una aplicación con una entrada de texto (controlada por el estado) y un
// botón que enfoca otra por su id.
struct Formulario {
  // The view hands both strings back to the inputs, so what an input shows is what the update last
  // stored here; typed text that the update dropped would not stay.
  std::string valor, otro;
  bool secreta = false;
  int enviados = 0;
};
// Carries the whole new value of the input, not the keystroke, so the update simply assigns it.
// MOtro does the same for the second input.
struct MEscrito { std::string v; };
struct MOtro { std::string v; };
struct MEnviar {};
struct MEnfocar {};
struct MCopiar {};
using MForm = std::variant<MEscrito, MOtro, MEnviar, MEnfocar, MCopiar>;

// Builds the update and the view of the form; the last two functions of the aggregate stay empty.
// The initial state is not set here: each test passes its own Formulario to the application.
AplicacionDe<Formulario, MForm>::Funciones funciones_formulario() {
  return {
      [](Formulario& f, MForm m) -> Tarea {
        // The tests are not chained with else because a variant holds one alternative at a time,
        // so at most one of these lines acts on a message.
        if (auto* e = std::get_if<MEscrito>(&m)) f.valor = e->v;
        if (auto* e = std::get_if<MOtro>(&m)) f.otro = e->v;
        if (std::holds_alternative<MEnviar>(m)) ++f.enviados;
        // The id has to match the one the view gives to the second input. The focus moves through
        // the returned task, not through the state.
        if (std::holds_alternative<MEnfocar>(m)) return Tarea::enfocar("segunda");
        if (std::holds_alternative<MCopiar>(m)) return Tarea::escribir_portapapeles("copiado por la app");
        return {};
      },
      [](const Formulario& f) {
        // The first input is the one the tests drive by its id "primera": it alone has a submit
        // message and obeys the secret flag. The second serves as target for focusing by id.
        return Elemento(columna(
            entrada_texto("escribe aquí", f.valor)
                .al_escribir([](std::string v) { return Mensaje(MForm(MEscrito{std::move(v)})); })
                .al_enviar(Mensaje(MForm(MEnviar{})))
                .secreta(f.secreta)
                .id("primera"),
            entrada_texto("otra", f.otro).al_escribir([](std::string v) { return Mensaje(MForm(MOtro{std::move(v)})); }).id("segunda"),
            boton(Elemento(texto("Enfocar"))).al_pulsar(Mensaje(MForm(MEnfocar{}))),
            boton(Elemento(texto("Copiar"))).al_pulsar(Mensaje(MForm(MCopiar{}))))
                            .espacio(8)
                            .relleno(10));
      },
      {},
      {}};
}

// Los pasos con el ratón dicen bytes del valor: el clic cae justo a la
// derecha del límite de ese byte (o del último carácter, si es el final).
struct Paso {
  // The enumerator Tecla hides the type of the same name inside this struct, which is why the key
  // field below spells out telar::Tecla.
  enum Tipo { Escribir, Tecla, Pegar, Clic, Clics, Arrastrar } tipo;
  std::string texto;
  telar::Tecla tecla = telar::Tecla::Otra;
  Modificadores mods;
  // Byte offsets into the value, not character counts. Clic and Clics use byte; Arrastrar goes
  // from byte to hasta.
  std::size_t byte = 0, hasta = 0;
  std::uint8_t veces = 1;
};
// These helpers fill the aggregate by position (tipo, texto, tecla, mods, byte, hasta, veces), so
// reordering the fields of Paso means changing all of them.
Paso escribe(std::string t) { return {Paso::Escribir, std::move(t), Tecla::Otra, {}}; }
Paso pulsa(Tecla t, Modificadores m = {}) { return {Paso::Tecla, {}, t, m}; }
Paso pega(std::string t) { return {Paso::Pegar, std::move(t), Tecla::Otra, {}}; }
Paso clic_en_byte(std::size_t b, Modificadores m = {}) { return {Paso::Clic, {}, Tecla::Otra, m, b}; }
Paso clics_en_byte(std::size_t b, std::uint8_t veces) { return {Paso::Clics, {}, Tecla::Otra, {}, b, 0, veces}; }
Paso arrastra(std::size_t desde, std::size_t hasta) { return {Paso::Arrastrar, {}, Tecla::Otra, {}, desde, hasta}; }
// The first flag is shift and the second is control, as the combined constant shows by setting
// both.
constexpr Modificadores kMayus{true, false, false, false}, kCtrl{false, true, false, false},
    kCtrlMayus{true, true, false, false};

// Dónde está el límite del byte `b` del valor en la entrada (de tamaño 16 y
// relleno 5, sin desplazar): lo mide la misma maquetación que usa la entrada.
Punto punto_de_byte(const Hallado& e, const std::string& valor, std::size_t b) {
  dibujo::ClaveTexto k;
  k.contenido = valor;
  k.tamano = 16;
  k.alto_linea = 16 * 1.3f;
  k.limites = {kInfinito, kInfinito};
  const auto m = motor().maquetar(k);
  float x = 0;
  // With no lines, as an empty value may give, x stays 0 and the click lands at the start of the
  // text.
  if (!m.lineas.empty())
    for (const auto& r : m.lineas[0].racimos) {
      // A cluster spans bytes inicio to fin and abscissas x0 to x1. For byte 2 of "abcd" the match
      // is the cluster of "c", and one unit past its left edge places the cursor between "b" and
      // "c". A byte in the middle of a cluster matches nothing and leaves x at 0.
      if (r.inicio == b) x = r.x0 + 1;
      // No cluster starts at the end of the value, so the point falls one unit inside the right
      // edge of the last one. In "uno dos", byte 7 lands on the final "s", and a double click
      // there takes "dos".
      if (b >= valor.size() && r.fin == valor.size()) x = r.x1 - 1;
    }
  // Moves from text coordinates to window coordinates: left edge of the input plus its padding of
  // 5. The vertical centre is enough for a single line.
  return {e.limites.x + 5 + x, e.centro().y};
}

TEST(EntradaTexto, TablaDeEdiciones) {
  struct Caso {
    const char* nombre;
    std::string inicial;
    std::vector<Paso> pasos;
    std::string esperado;
    // Empty means that the clipboard is not checked for this case, not that it must end up empty.
    std::string portapapeles = "";
    bool secreta = false;
  };
  // Steps run in order on an input that already has the focus. In "ctrl+izquierda salta palabras"
  // the cursor goes from byte 12 to 8 and then to 4, so "_" gives "uno _dos tres". Where a literal
  // is split, as in "\xC3" "b", the split keeps the "b" from being read as another hexadecimal
  // digit of the escape.
  const std::vector<Caso> casos = {
      {"escribir", "", {escribe("hola"), escribe(" mundo")}, "hola mundo"},
      {"retroceso borra un grafema entero", "", {escribe("ae\u0301"), pulsa(Tecla::Retroceso)}, "a"},
      {"izquierda e insertar", "", {escribe("ac"), pulsa(Tecla::Izquierda), escribe("b")}, "abc"},
      {"inicio y fin", "", {escribe("medio"), pulsa(Tecla::Inicio), escribe("<"), pulsa(Tecla::Fin), escribe(">")}, "<medio>"},
      {"suprimir", "", {escribe("abc"), pulsa(Tecla::Inicio), pulsa(Tecla::Suprimir)}, "bc"},
      {"mayús+izquierda selecciona y se reemplaza", "", {escribe("abcd"), pulsa(Tecla::Izquierda, kMayus), pulsa(Tecla::Izquierda, kMayus), escribe("X")}, "abX"},
      {"ctrl+retroceso borra la palabra", "", {escribe("uno dos"), pulsa(Tecla::Retroceso, kCtrl)}, "uno "},
      {"ctrl+izquierda salta palabras", "", {escribe("uno dos tres"), pulsa(Tecla::Izquierda, kCtrl), pulsa(Tecla::Izquierda, kCtrl), escribe("_")}, "uno _dos tres"},
      {"ctrl+mayús+derecha selecciona hasta el fin de palabra", "", {escribe("uno dos"), pulsa(Tecla::Inicio), pulsa(Tecla::Derecha, kCtrlMayus), pulsa(Tecla::Suprimir)}, " dos"},
      {"ctrl+a y escribir reemplaza todo", "", {escribe("viejo"), pulsa(Tecla::A, kCtrl), escribe("nuevo")}, "nuevo"},
      {"ctrl+x corta al portapapeles", "", {escribe("corta"), pulsa(Tecla::A, kCtrl), pulsa(Tecla::X, kCtrl)}, "", "corta"},
      {"ctrl+c y ctrl+v duplican", "", {escribe("ab"), pulsa(Tecla::A, kCtrl), pulsa(Tecla::C, kCtrl), pulsa(Tecla::Fin), pulsa(Tecla::V, kCtrl)}, "abab", "ab"},
      {"pegar con saltos de línea da espacios", "", {pega("una\nlínea\tsola\r\n")}, "una línea sola "},
      {"pegar UTF-8 mal formado da U+FFFD", "", {pega("a\xFF\xC3" "b")}, "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
      {"los controles del pegado se quitan", "", {pega("a\x01\x1b" "b")}, "ab"},
      {"retroceso al principio no hace nada", "", {pulsa(Tecla::Retroceso), pulsa(Tecla::Suprimir)}, ""},
      {"emoji con tono: un solo paso", "", {escribe("x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), pulsa(Tecla::Izquierda), escribe("|")}, "x|\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
      {"hebreo: inicio y fin lógicos", "", {escribe("\u05D0\u05D1"), pulsa(Tecla::Inicio), escribe("a")}, "a\u05D0\u05D1"},
      {"clic pone el cursor", "", {escribe("abcd"), clic_en_byte(2), escribe("|")}, "ab|cd"},
      {"arrastrar selecciona", "", {escribe("uno dos tres"), arrastra(4, 7), escribe("X")}, "uno X tres"},
      {"arrastrar hacia atrás selecciona", "", {escribe("uno dos tres"), arrastra(7, 4), escribe("X")}, "uno X tres"},
      {"doble clic selecciona la palabra", "", {escribe("uno dos tres"), clics_en_byte(5, 2), pulsa(Tecla::C, kCtrl), escribe("X")}, "uno X tres", "dos"},
      {"doble clic en un blanco selecciona el blanco", "", {escribe("uno  dos"), clics_en_byte(4, 2), escribe("_")}, "uno_dos"},
      {"doble clic al final selecciona la última palabra", "", {escribe("uno dos"), clics_en_byte(7, 2), escribe("X")}, "uno X"},
      {"triple clic selecciona todo", "", {escribe("uno dos"), clics_en_byte(1, 3), escribe("Z")}, "Z"},
      {"mayús+clic extiende desde el cursor", "", {escribe("uno dos tres"), pulsa(Tecla::Inicio), clic_en_byte(3, kMayus), escribe("UNO")}, "UNO dos tres"},
      {"mayús+clic extiende la selección del doble clic", "", {escribe("uno dos tres"), clics_en_byte(5, 2), clic_en_byte(12, kMayus), escribe("X")}, "uno X"},
      {"mayús+clic hacia atrás deja el ancla", "", {escribe("uno dos tres"), pulsa(Tecla::Fin), pulsa(Tecla::Izquierda, kMayus), clic_en_byte(4, kMayus), escribe("X")}, "uno X"},
      {"doble clic en secreto selecciona todo", "", {escribe("frase de paso"), clics_en_byte(7, 2), escribe("Y")}, "Y", "", true},
  };
  // Each case gets its own state, application and simulator, so neither cursor, selection nor
  // clipboard carries over from the previous one.
  for (const auto& c : casos) {
    Formulario f;
    f.valor = c.inicial;
    f.secreta = c.secreta;
    AplicacionDe<Formulario, MForm> app(f, funciones_formulario());
    Simulador s(app, motor(), {400, 300});
    // Looked up once and reused by all the mouse steps of the case, which relies on the input
    // keeping its place while its text changes.
    auto e = s.por_id("primera");
    ASSERT_TRUE(e) << c.nombre;
    // Gives the input the focus before the steps; without it the typed text would go nowhere.
    s.clic(e->centro());
    for (const auto& p : c.pasos) {
      // Read again at each step, because a click is measured against the text left by the steps
      // before it.
      const std::string& v = app.estado().valor;
      switch (p.tipo) {
        case Paso::Escribir: s.escribir(p.texto); break;
        case Paso::Tecla: s.tecla(p.tecla, p.mods); break;
        case Paso::Pegar:
          // Pasting goes the way a user does it, through the clipboard and Ctrl+V, and so replaces
          // whatever an earlier step had copied.
          s.portapapeles = p.texto;
          s.tecla(Tecla::V, kCtrl);
          break;
        case Paso::Clic: s.clic(punto_de_byte(*e, v, p.byte), BotonRaton::Izquierdo, p.mods); break;
        case Paso::Clics: s.clics(punto_de_byte(*e, v, p.byte), p.veces); break;
        case Paso::Arrastrar:
          // A drag is press, move and release with no step in between. With arrastra(7, 4) the
          // anchor is byte 7 and the cursor ends at 4, which selects the same "dos" as the forward
          // drag.
          s.pulsar(punto_de_byte(*e, v, p.byte));
          s.mover(punto_de_byte(*e, v, p.hasta));
          s.soltar(punto_de_byte(*e, v, p.hasta));
          break;
      }
    }
    EXPECT_EQ(app.estado().valor, c.esperado) << c.nombre;
    if (!c.portapapeles.empty()) {
      EXPECT_EQ(s.portapapeles, c.portapapeles) << c.nombre;
    }
  }
}

TEST(EntradaTexto, SecretaNoSaleAlPortapapelesYEnviar) {
  Formulario f;
  f.secreta = true;
  AplicacionDe<Formulario, MForm> app(f, funciones_formulario());
  Simulador s(app, motor(), {400, 300});
  s.clic(s.por_id("primera")->centro());
  s.escribir("frase de paso");
  // A known value placed beforehand: if copying or cutting reached the clipboard, it would no
  // longer read "antes".
  s.portapapeles = "antes";
  s.tecla(Tecla::A, kCtrl);
  s.tecla(Tecla::C, kCtrl);
  s.tecla(Tecla::X, kCtrl);
  EXPECT_EQ(s.portapapeles, "antes");
  // Ctrl+X came with everything selected, so this also checks that cutting a secret input does not
  // delete its text.
  EXPECT_EQ(app.estado().valor, "frase de paso");
  // Lo que se busca por texto no enseña la frase.
  EXPECT_FALSE(s.por_texto("frase de paso"));
  // Enter triggers the submit message of the first input, and the update counts it; the count of 1
  // also shows that none of the earlier keys submitted.
  s.tecla(Tecla::Intro);
  EXPECT_EQ(app.estado().enviados, 1);
}

TEST(EntradaTexto, ComposicionDelMetodoDeEntrada) {
  AplicacionDe<Formulario, MForm> app(Formulario{}, funciones_formulario());
  Simulador s(app, motor(), {400, 300});
  s.clic(s.por_id("primera")->centro());
  ASSERT_TRUE(s.area_ime) << "con el foco, el método de entrada sabe dónde está el cursor";
  s.escribir("a");
  s.componer("に");
  EXPECT_EQ(app.estado().valor, "a") << "lo compuesto no es valor hasta confirmarlo";
  s.tecla(Tecla::Retroceso);  // del método de entrada, no de la entrada
  EXPECT_EQ(app.estado().valor, "a");
  // An empty composition ends the one in progress. The confirmed text then arrives as ordinary
  // writing and goes in at the cursor, after the "a".
  s.componer("");
  s.escribir("日本");
  EXPECT_EQ(app.estado().valor, "a日本");
}

TEST(EntradaTexto, FocoPorIdYPortapapelesDeLaAplicacion) {
  AplicacionDe<Formulario, MForm> app(Formulario{}, funciones_formulario());
  Simulador s(app, motor(), {400, 300});
  // Sin foco, lo escrito no va a ninguna parte.
  s.escribir("nada");
  // The value is still empty because no input has been clicked or focused yet.
  EXPECT_EQ(app.estado().valor, "");
  // The click sends MEnfocar, the update answers with the focus task, and the text written next
  // has to reach the second input without any click on it.
  ASSERT_TRUE(s.clic_en("Enfocar"));
  s.escribir("a la segunda");
  EXPECT_EQ(app.estado().otro, "a la segunda");
  EXPECT_EQ(app.estado().valor, "");
  // Ida y vuelta: la aplicación escribe el portapapeles; se pega en la
  // primera entrada.
  ASSERT_TRUE(s.clic_en("Copiar"));
  EXPECT_EQ(s.portapapeles, "copiado por la app");
  // The focus has to be taken back to the first input before pasting, since the earlier task had
  // moved it to the second.
  s.clic(s.por_id("primera")->centro());
  s.tecla(Tecla::V, kCtrl);
  EXPECT_EQ(app.estado().valor, "copiado por la app");
  // Y de vuelta: se corta y queda en el portapapeles.
  s.tecla(Tecla::A, kCtrl);
  // The clipboard already held this same text, so the part that proves the cut is the empty value
  // checked below.
  s.tecla(Tecla::X, kCtrl);
  EXPECT_EQ(s.portapapeles, "copiado por la app");
  EXPECT_EQ(app.estado().valor, "");
}

TEST(EntradaTexto, EntradaMala) {
  AplicacionDe<Formulario, MForm> app(Formulario{}, funciones_formulario());
  Simulador s(app, motor(), {400, 300});
  s.clic(s.por_id("primera")->centro());
  // Un pegado de 1 MiB: se corta al máximo de la entrada (64 KiB), en un
  // límite de grafema, y la entrada sigue respondiendo.
  std::string mib;
  while (mib.size() < (1u << 20)) mib += "ñandú 🙂 ";
  // The repeated piece takes 13 bytes and mixes characters of one, two and four bytes, so a cut
  // made at an arbitrary byte could split one of them. The loop stops at the first multiple of 13
  // that reaches 1 MiB.
  s.portapapeles = mib;
  s.tecla(Tecla::V, kCtrl);
  EXPECT_LE(app.estado().valor.size(), 64u * 1024);
  // The lower bound rules out a paste that is rejected whole or cut far too early; the prefix
  // check below rules out altered or missing text in the middle.
  EXPECT_GT(app.estado().valor.size(), 60u * 1024);
  EXPECT_EQ(mib.compare(0, app.estado().valor.size(), app.estado().valor), 0) << "es un prefijo del pegado";
  // Select all and delete must still work at the maximum length, and they leave the input empty
  // for the burst that follows.
  s.tecla(Tecla::A, kCtrl);
  s.tecla(Tecla::Retroceso);
  EXPECT_EQ(app.estado().valor, "");
  // 10 000 pulsaciones seguidas, en cola como las da la ventana: cada una
  // pasa por la actualización, el texto queda exacto y se dibuja una vez.
  std::string esperado;
  const auto t0 = Reloj::now();
  // Taken just before the burst so that the comparison afterwards counts the draws of the burst
  // alone.
  const std::size_t dibujos = s.interfaz().dibujos();
  s.rafaga([&] {
    for (int i = 0; i < 10000; ++i) {
      // Cycles through a to z, so a lost, repeated or swapped key shows up as a difference from
      // the expected text.
      const char c = static_cast<char>('a' + i % 26);
      s.escribir(std::string(1, c));
      esperado.push_back(c);
    }
  });
  EXPECT_EQ(s.interfaz().dibujos(), dibujos + 1);
  // The input is controlled by the state, so each key of the burst has to build on the value left
  // by the previous one; working from the value of the last draw would lose letters.
  EXPECT_EQ(app.estado().valor, esperado);
  // The time is printed for information and not checked, so a slow machine does not fail the test.
  std::printf("10000 pulsaciones: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - t0).count()));
  // The cursor starts at the end, byte 10000, and the text is ASCII, so 5000 steps to the left
  // leave it at byte 5000, where the bar is inserted.
  s.rafaga([&] {
    for (int i = 0; i < 5000; ++i) s.tecla(Tecla::Izquierda);
  });
  s.escribir("|");
  EXPECT_EQ(app.estado().valor, esperado.substr(0, 5000) + "|" + esperado.substr(5000));
}

// Lista desplegable de textos, con la elegida en el estado.
struct Eleccion {
  // With no value the control shows its marker. The value is a text of its own, not an index, so
  // it may be absent from the options.
  std::optional<std::string> elegida;
  std::vector<std::string> opciones;
};
using MEleccion = std::variant<std::string>;

// The update stores the text that comes in the message. In the view, the first function given to
// the dropdown makes the label of an option and the second makes the message for choosing it.
AplicacionDe<Eleccion, MEleccion>::Funciones funciones_eleccion() {
  return {[](Eleccion& e, MEleccion m) -> Tarea {
            e.elegida = std::get<std::string>(m);
            return {};
          },
          [](const Eleccion& e) {
            return Elemento(columna(desplegable<std::string>(
                                        e.opciones, e.elegida, [](const std::string& s) { return s; },
                                        [](std::string s) { return Mensaje(MEleccion(std::move(s))); })
                                        .marcador(std::string("Elige un equipo")),
                                    texto("debajo"))
                                .espacio(4)
                                .relleno(10));
          },
          {},
          {}};
}

TEST(Desplegable, AbreEligeYCierra) {
  AplicacionDe<Eleccion, MEleccion> app(Eleccion{std::nullopt, {"alfa", "beta", "gamma"}}, funciones_eleccion());
  Simulador s(app, motor(), {400, 300});
  ASSERT_TRUE(s.por_texto("Elige un equipo")) << "sin elegida, el marcador";
  EXPECT_FALSE(s.por_texto("beta")) << "cerrada no enseña las opciones";
  ASSERT_TRUE(s.clic_en("Elige un equipo"));
  auto beta = s.por_texto("beta");
  ASSERT_TRUE(beta);
  // The type tells an entry of the open menu from the closed control, which shows the same text
  // once "beta" has been chosen.
  EXPECT_EQ(beta->tipo, "opcion");
  s.clic(beta->centro());
  // Opening the menu sends nothing to the application; the single message is that of the choice.
  ASSERT_EQ(s.mensajes().size(), 1u);
  EXPECT_EQ(app.estado().elegida, "beta");
  EXPECT_FALSE(s.por_texto("gamma")) << "elegir la cierra";
  // With the menu closed, the text found now is the label of the control itself, and the next
  // click on "beta" opens the menu again.
  EXPECT_TRUE(s.por_texto("beta"));
  // Se cierra con Escape y pulsando fuera, sin mandar nada.
  ASSERT_TRUE(s.clic_en("beta"));
  ASSERT_TRUE(s.por_texto("gamma"));
  s.tecla(Tecla::Escape);
  EXPECT_FALSE(s.por_texto("gamma"));
  ASSERT_TRUE(s.clic_en("beta"));
  // A point near the corner of the 400 by 300 window, away from both the control and its menu.
  s.clic({390, 290});
  EXPECT_FALSE(s.por_texto("gamma"));
  // Still the message of the first choice: neither of the two ways of closing has added another.
  EXPECT_EQ(s.mensajes().size(), 1u);
}

TEST(Desplegable, ElegidaQueNoEstaYMenuQueSeDesplaza) {
  std::vector<std::string> muchas;
  for (int i = 0; i < 40; ++i) muchas.push_back("opción " + std::to_string(i));
  // The chosen text is deliberately not one of the 40 options, which are enough to overflow the
  // window and force the menu to scroll.
  AplicacionDe<Eleccion, MEleccion> app(Eleccion{"ya no existe", muchas}, funciones_eleccion());
  Simulador s(app, motor(), {400, 300});
  ASSERT_TRUE(s.clic_en("ya no existe")) << "la elegida se muestra aunque no esté entre las opciones";
  auto primera = s.por_texto("opción 0");
  ASSERT_TRUE(primera);
  const float y0 = primera->limites.y;
  s.rueda(primera->centro(), -3);
  // Searched again because the earlier result keeps the position it had before the wheel turned.
  auto despues = s.por_texto("opción 0");
  ASSERT_TRUE(despues);
  EXPECT_LT(despues->limites.y, y0) << "la rueda desplaza el menú";
  // La última, a la vista tras desplazar hasta el fondo, y se elige.
  s.rueda(primera->centro(), -100);
  auto ultima = s.por_texto("opción 39");
  ASSERT_TRUE(ultima);
  // The last option must end inside the window, 300 units high, with half a unit allowed for
  // rounding. Otherwise the click on its centre could fall outside.
  EXPECT_LE(ultima->limites.y + ultima->limites.alto, 300.0f + 0.5f);
  s.clic(ultima->centro());
  EXPECT_EQ(app.estado().elegida, "opción 39");
}

TEST(Consejo, AparecePasadaLaEsperaYSeVaAlSalir) {
  AplicacionElemento app([] {
    return Elemento(contenedor(Elemento(consejo(Elemento(texto("?")), Elemento(texto("Ayuda del campo")), Posicion::Abajo)
                                            .espera(500ms)))
                        .relleno(50));
  });
  Simulador s(app, motor(), {400, 300});
  auto q = s.por_texto("?");
  ASSERT_TRUE(q);
  // The pointer entering the control starts the wait of 500 ms, which runs on the simulated clock:
  // 499 ms show nothing and one more completes it.
  s.mover(q->centro());
  EXPECT_FALSE(s.por_texto("Ayuda del campo"));
  s.avanzar(499ms);
  EXPECT_FALSE(s.por_texto("Ayuda del campo"));
  s.avanzar(1ms);
  auto c = s.por_texto("Ayuda del campo");
  ASSERT_TRUE(c);
  EXPECT_GE(c->limites.y, q->limites.y + q->limites.alto) << "debajo del control";
  // No time is advanced after leaving, so the tip has to vanish with the movement itself.
  s.mover({390, 290});
  EXPECT_FALSE(s.por_texto("Ayuda del campo"));
}

TEST(Desplazable, RuedaArrastreYPagina) {
  AplicacionElemento app([] {
    Columna c;
    // One hundred rows in a view 200 units high. The sums below count on 13 units a row, 1300 in
    // total.
    for (int i = 0; i < 100; ++i) c.con(Elemento(texto("fila " + std::to_string(i)).tamano(10)));
    return Elemento(desplazable(Elemento(std::move(c))).id("lista").alto(Longitud::fija(200)));
  });
  Simulador s(app, motor(), {300, 300});
  auto f0 = s.por_texto("fila 0");
  ASSERT_TRUE(f0);
  EXPECT_FLOAT_EQ(f0->limites.y, 0);
  s.rueda({100, 100}, -1);  // una línea, 40 unidades
  EXPECT_FLOAT_EQ(s.por_texto("fila 0")->limites.y, -40);
  s.rueda({100, 100}, 100);  // no pasa del principio
  EXPECT_FLOAT_EQ(s.por_texto("fila 0")->limites.y, 0);
  // Clic en el carril, debajo del asa: una página.
  s.clic({295, 190});
  // A page is the visible height, 200 units, so the first row goes from 0 to -200.
  EXPECT_FLOAT_EQ(s.por_texto("fila 0")->limites.y, -200);
  // Arrastrar el asa hasta abajo del todo: el final del contenido.
  s.pulsar({295, 205 * 200.0f / 1300.0f + 1});
  // Far below the window on purpose: the drag must stop at the end of the content, with the last
  // row touching the bottom of the view.
  s.mover({295, 1000});
  s.soltar({295, 1000});
  auto ultima = s.por_texto("fila 99");
  ASSERT_TRUE(ultima);
  EXPECT_FLOAT_EQ(ultima->limites.y + ultima->limites.alto, 200);
}

TEST(Boton, SinMensajeEstaDesactivado) {
  AplicacionElemento app([] {
    return Elemento(columna(boton(Elemento(texto("Activo"))).al_pulsar(Mensaje(prueba::Pulsado{1})),
                            boton(Elemento(texto("Inerte")))));
  });
  Simulador s(app, motor(), {300, 300});
  EXPECT_EQ(s.por_texto("Inerte")->tipo, "boton_desactivado");
  // The click on the text does take place, which is what the returned value says; it is the button
  // without a message that sends nothing.
  ASSERT_TRUE(s.clic_en("Inerte"));
  EXPECT_TRUE(s.mensajes().empty());
  ASSERT_TRUE(s.clic_en("Activo"));
  EXPECT_EQ(s.mensajes_de<prueba::Pulsado>(), std::vector<prueba::Pulsado>{{1}});
}

TEST(Aplicacion, TareasEnSegundoPlanoYLotes) {
  struct E {
    std::vector<int> llegados;
  };
  using M = std::variant<int, std::string>;
  AplicacionDe<E, M> app(E{}, {[](E& e, M m) -> Tarea {
                                  if (auto* s = std::get_if<std::string>(&m)) {
                                    (void)s;
                                    std::vector<Tarea> t;
                                    // The index is captured by value because the function runs
                                    // later, when the loop variable no longer exists.
                                    for (int i = 0; i < 3; ++i) t.push_back(Tarea::una([i] { return M(i); }));
                                    return Tarea::lote(std::move(t));
                                  }
                                  // The text alternative has already returned above, so the
                                  // message can only hold an integer here and std::get does not
                                  // throw.
                                  e.llegados.push_back(std::get<int>(m));
                                  return {};
                                },
                                [](const E&) { return Elemento(boton(Elemento(texto("ir"))).al_pulsar(Mensaje(M(std::string("ir"))))); },
                                {},
                                {}});
  Simulador s(app, motor(), {200, 100});
  ASSERT_TRUE(s.clic_en("ir"));
  ASSERT_TRUE(s.esperar_tareas());
  // El lote es una tarea: sus tres mensajes llegan juntos y en orden.
  EXPECT_EQ(app.estado().llegados, (std::vector<int>{0, 1, 2}));
}

TEST(Aplicacion, UnaEmisoraEntregaSusMensajesSegunLlegan) {
  // La emisora deja el trabajo en un hilo suyo, que emite tres mensajes a lo
  // largo del tiempo; la tarea sigue pendiente hasta que suelta su emisor.
  struct E {
    std::vector<int> llegados;
  };
  using M = std::variant<int, std::string>;
  std::mutex cerrojo;
  std::condition_variable cv;
  int permiso = 0;  // cuántos mensajes puede emitir ya el hilo
  std::thread hilo;
  AplicacionDe<E, M> app(E{}, {[&](E& e, M m) -> Tarea {
                                  if (std::holds_alternative<std::string>(m))
                                    return Tarea::emisora([&](Emisor em) {
                                      // The emitter is copied into the thread, since the parameter
                                      // dies when this function returns. The rest is captured by
                                      // reference, so the test has to join the thread before those
                                      // variables go away.
                                      hilo = std::thread([&, em] {
                                        for (int i = 0; i < 3; ++i) {
                                          std::unique_lock g(cerrojo);
                                          // Message i waits until permiso exceeds i: a permit of 1
                                          // lets out message 0 alone, and a permit of 3 releases 1
                                          // and 2. The predicate also covers a permit granted
                                          // before the wait begins.
                                          cv.wait(g, [&] { return permiso > i; });
                                          EXPECT_TRUE(em.emitir(Mensaje(M(i))));
                                        }
                                      });
                                    });
                                  e.llegados.push_back(std::get<int>(m));
                                  return {};
                                },
                                [](const E&) { return Elemento(boton(Elemento(texto("ir"))).al_pulsar(Mensaje(M(std::string("ir"))))); },
                                {},
                                {}});
  {
    Simulador s(app, motor(), {200, 100});
    ASSERT_TRUE(s.clic_en("ir"));
    // The launching function has already returned and nothing has been emitted, yet the task
    // counts as pending because the thread holds its copy of the emitter.
    EXPECT_EQ(s.interfaz().tareas_pendientes(), 1u);
    auto dejar = [&](int n) {
      {
        // The permit changes under the mutex so that the thread cannot check the old value and
        // fall asleep just after the notification, missing it.
        std::lock_guard g(cerrojo);
        permiso = n;
      }
      cv.notify_all();
    };
    dejar(1);
    // El primero llega solo, con el hilo aún vivo.
    for (int i = 0; i < 1000 && app.estado().llegados.empty(); ++i) {
      // The emitting thread runs in real time, so the test really sleeps, then lets the interface
      // take in what has arrived without moving the simulated clock. The loop gives up after 1000
      // rounds, some ten seconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      s.avanzar(std::chrono::milliseconds(0));
    }
    EXPECT_EQ(app.estado().llegados, (std::vector<int>{0}));
    dejar(3);
    // Once the thread has ended, its copy of the emitter is gone, and that is what lets the task
    // finish and the wait below complete.
    hilo.join();
    ASSERT_TRUE(s.esperar_tareas());
    EXPECT_EQ(app.estado().llegados, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(s.interfaz().tareas_pendientes(), 0u);
  }
}

TEST(Aplicacion, UnEmisorSobreviveALaInterfazSinEntregarNada) {
  // Declared outside the inner block so that the emitter outlives the simulator and its interface;
  // empty until the click launches the task.
  std::optional<Emisor> guardado;
  struct App final : Aplicacion {
    // A pointer, because a local class cannot use the automatic variables of the function around
    // it. It has to be set before the click, since the task writes through it.
    std::optional<Emisor>* g;
    Tarea actualizar(Mensaje) override {
      return Tarea::emisora([this](Emisor e) { *g = std::move(e); });
    }
    Elemento vista() override { return Elemento(boton(Elemento(texto("ir"))).al_pulsar(Mensaje(1))); }
  } app;
  app.g = &guardado;
  {
    Simulador s(app, motor(), {200, 100});
    ASSERT_TRUE(s.clic_en("ir"));
    ASSERT_TRUE(guardado);
    EXPECT_TRUE(guardado->emitir(Mensaje(2)));
  }
  // The simulator has been destroyed, so emitting reports false instead of delivering the message.
  EXPECT_FALSE(guardado->emitir(Mensaje(3)));
}

TEST(Aplicacion, SoloSeRedibujaCuandoCambiaAlgo) {
  AplicacionElemento app([] {
    return Elemento(columna(boton(Elemento(texto("uno"))).al_pulsar(Mensaje(prueba::Pulsado{1})), texto("quieto")).espacio(10));
  });
  Simulador s(app, motor(), {300, 300});
  auto& ui = s.interfaz();
  const std::size_t inicial = ui.dibujos();
  EXPECT_EQ(inicial, 1u);
  s.mover({250, 250});  // sobre nada: no cambia lo que se ve
  s.mover({260, 250});
  EXPECT_EQ(ui.dibujos(), inicial);
  s.mover(s.por_texto("uno")->centro());  // encima del botón: sí
  EXPECT_EQ(ui.dibujos(), inicial + 1);
  s.avanzar(std::chrono::seconds(10));  // sin temporizadores ni cursor: nada
  EXPECT_EQ(ui.dibujos(), inicial + 1);
  EXPECT_FALSE(ui.proximo_despertar());
  s.clic(s.por_texto("uno")->centro());  // un mensaje: vista nueva y dibujo
  // Only asks for more draws than before, without fixing how many, since a click comprises several
  // events.
  EXPECT_GT(ui.dibujos(), inicial + 1);
}

// Un texto que cambia deja muerto su párrafo anterior tras el cuadro
// siguiente: el renderizador, que compara por referencias débiles, lo
// redibuja. Uno que no cambia sigue siendo el mismo párrafo.
TEST(Aplicacion, UnTextoQueCambiaMataSuParrafo) {
  struct E {
    int n = 0;
  };
  AplicacionDe<E, int> app(E{}, {[](E& e, int) -> Tarea {
                                   ++e.n;
                                   return {};
                                 },
                                 [](const E& e) {
                                   return Elemento(columna(texto("cuenta " + std::to_string(e.n)), texto("fijo"),
                                                           boton(Elemento(texto("más"))).al_pulsar(Mensaje(1))));
                                 },
                                 {},
                                 {}});
  // A renderer that paints nothing: it lends its layer stack to the interface and keeps it, so the
  // test can inspect which paragraphs each draw left there. It is declared before the simulator
  // that uses it, and so is destroyed after it.
  struct Guarda final : dibujo::Renderizador {
    dibujo::PilaCapas p;
    dibujo::PilaCapas& pila() override { return p; }
    std::pair<std::uint32_t, std::uint32_t> dimensiones_svg(const dibujo::ManejadorSvg&) override { return {0, 0}; }
    dibujo::Presentado presentar(dibujo::Superficie&, const dibujo::Vista&, Color, const std::function<void()>&,
                                 bool) override {
      return {};
    }
    std::vector<std::uint8_t> captura(const dibujo::Vista&, Color) override { return {}; }
    // Collects the paragraphs in layer order as weak references, so that holding the list does not
    // prolong their life and hide the expiry being tested.
    std::vector<std::weak_ptr<const dibujo::ParrafoMaquetado>> parrafos() {
      std::vector<std::weak_ptr<const dibujo::ParrafoMaquetado>> r;
      for (const auto& c : p.capas())
        for (const auto& e : c.textos)
          for (const auto& t : e.elementos())
            if (const auto* q = std::get_if<dibujo::TextoCapa::Parrafo>(&t.forma)) r.push_back(q->parrafo);
      return r;
    }
  } r;
  Simulador s(app, motor(), {300, 200});
  s.usar_renderizador(&r);
  // Fills the layer stack once, so that there are paragraphs to remember before the state changes.
  s.interfaz().dibujar(r);
  auto antes = r.parrafos();
  // The counter, the fixed text and the label of the button, in the order of the view; the indices
  // used below depend on it.
  ASSERT_EQ(antes.size(), 3u);
  s.mover(s.por_texto("más")->centro());  // una maquetación con la vista vieja
  ASSERT_TRUE(s.clic_en("más"));
  EXPECT_EQ(app.estado().n, 1);
  auto despues = r.parrafos();
  ASSERT_EQ(despues.size(), 3u);
  EXPECT_TRUE(antes[0].expired()) << "«cuenta 0» ya no está en la vista";
  // Checked before comparing the pointers: two expired references would both lock to null and pass
  // as equal.
  EXPECT_FALSE(antes[1].expired());
  EXPECT_EQ(antes[1].lock(), despues[1].lock()) << "«fijo» es el mismo párrafo";
}

}  // namespace
}  // namespace telar
