/*
 * Checks how a list of words becomes a command with its positionals, valued options and flags, or
 * else an error. A table runs Argumentos::analizar over good and bad input, and further tests
 * cover the accessors, the removal of global flags and the tables behind Comando and Opcion.
 * quitar_bandera works on the word list before the analysis, because analizar itself rejects
 * --panel as an unknown option. The last test walks the commands and options by index, so it also
 * covers entries that the table doesn't name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "proto/argumentos.hpp"

namespace proto {
namespace {

using Palabras = std::vector<std::string>;

// Lo esperado de un análisis que sale bien.
struct Bien {
  Comando comando;
  // In input order with the options taken out: a --usos 2 b --aprobar c leaves a, b, c.
  Palabras posicionales;
  // Keyed by option and not by written name, since --nueva is the flag Nueva in llave but
  // NuevaRuta, which needs a value, in red rotar.
  std::map<Opcion::Indice, std::string> valores;
  std::set<Opcion::Indice> banderas;
};

struct Caso {
  const char* nombre;
  Palabras palabras;
  // A row sets either this or depuracion. Without bien the loop expects a failure and dereferences
  // depuracion, so that one must then hold a string.
  std::optional<Bien> bien;                // o
  std::optional<std::string> depuracion;   // la forma de depuración del error
  // Left empty, the user-facing text isn't compared and only the debug form counts.
  std::string texto = {};                  // y su texto, si se comprueba
};

TEST(Argumentos, TablaDeCasos) {
  // An unknown order quotes at most its first two words, so red foo bar reports "red foo". After
  // the order, a word starting with -- must be an option of that order, while -, -x and the empty
  // word are positionals. A valued option takes the next word whatever it looks like: --nombre
  // --aprobar stores "--aprobar" as the name and sets no flag.
  const Caso casos[] = {
      {"vacia es ayuda", {}, Bien{Comando::Ayuda, {}, {}, {}}, {}},
      {"una palabra desconocida", {"red"}, {}, "OrdenDesconocida(\"red\")",
       "orden desconocida «red»; usa «tavro ayuda»"},
      {"dos palabras desconocidas", {"red", "foo", "bar"}, {}, "OrdenDesconocida(\"red foo\")",
       "orden desconocida «red foo»; usa «tavro ayuda»"},
      {"mayusculas no", {"Estado"}, {}, "OrdenDesconocida(\"Estado\")"},
      {"opciones antes de la orden no", {"--config", "x", "estado"}, {},
       "OrdenDesconocida(\"--config x\")"},
      {"politica corta", {"politica", "permitir", "*", "*", "todo"},
       Bien{Comando::RedPolitica, {"permitir", "*", "*", "todo"}, {}, {}}, {}},
      {"red politica", {"red", "politica", "permitir", "*", "*", "todo"},
       Bien{Comando::RedPolitica, {"permitir", "*", "*", "todo"}, {}, {}}, {}},
      {"admin politica", {"admin", "politica", "permitir", "*", "*", "todo"},
       Bien{Comando::RedPolitica, {"permitir", "*", "*", "todo"}, {}, {}}, {}},
      {"admin equipos", {"admin", "equipos"}, Bien{Comando::Equipos, {}, {}, {}}, {}},
      {"red llave-admin", {"red", "llave-admin", "--sin-frase"},
       Bien{Comando::AdminLlave, {}, {}, {Opcion::SinFrase}}, {}},
      {"--version", {"--version"}, Bien{Comando::Version, {}, {}, {}}, {}},
      {"-V", {"-V"}, Bien{Comando::Version, {}, {}, {}}, {}},
      {"-h", {"-h", "x"}, Bien{Comando::Ayuda, {"x"}, {}, {}}, {}},
      {"-V tras estado es posicional", {"estado", "-V"}, Bien{Comando::Estado, {"-V"}, {}, {}}, {}},
      {"version sin opciones", {"version", "--config", "/tmp/x"}, {},
       "OpcionDesconocida(\"--config\")", "opción desconocida «--config»; usa «tavro ayuda»"},
      {"instalador sin opciones", {"instalador", "registrar", "--si"}, {},
       "OpcionDesconocida(\"--si\")"},
      {"falta valor", {"invitar", "--dias"}, {}, "FaltaValor(Dias)", "falta el valor de «--dias»"},
      {"el valor se toma tal cual", {"invitar", "--nombre", "--aprobar"},
       Bien{Comando::Invitar, {}, {{Opcion::Nombre, "--aprobar"}}, {}}, {}},
      {"bandera repetida", {"salir", "--si", "--si"}, {}, "Repetida(Si)", "«--si» repetida"},
      {"valor repetido igual", {"red", "crear", "x", "--dias", "10", "--dias", "10"}, {},
       "Repetida(Dias)", "«--dias» repetida"},
      {"sin forma con igual", {"estado", "--config=/tmp/x"}, {},
       "OpcionDesconocida(\"--config=/tmp/x\")"},
      {"-- solo", {"estado", "--"}, {}, "OpcionDesconocida(\"--\")"},
      {"nueva bandera en llave", {"llave", "--nueva"},
       Bien{Comando::Llave, {}, {}, {Opcion::Nueva}}, {}},
      {"nueva ruta en red rotar", {"red", "rotar", "--nueva", "/tmp/r"},
       Bien{Comando::RedRotar, {}, {{Opcion::NuevaRuta, "/tmp/r"}}, {}}, {}},
      {"nueva sin valor en red rotar", {"red", "rotar", "--nueva"}, {}, "FaltaValor(NuevaRuta)"},
      {"panel sin quitar", {"estado", "--panel"}, {}, "OpcionDesconocida(\"--panel\")"},
      {"vacia y guion son posicionales", {"revocar", "", "-", "-x"},
       Bien{Comando::Revocar, {"", "-", "-x"}, {}, {}}, {}},
      {"mezcladas", {"admin", "invitar", "a", "--usos", "2", "b", "--aprobar", "c"},
       Bien{Comando::Invitar, {"a", "b", "c"}, {{Opcion::Usos, "2"}}, {Opcion::Aprobar}}, {}},
      {"primer error gana", {"salir", "--x", "--si", "--si"}, {}, "OpcionDesconocida(\"--x\")"},
      {"__red", {"__red"}, Bien{Comando::RedInterna, {}, {}, {}}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto r = Argumentos::analizar(c.palabras);
    if (c.bien) {
      // ASSERT leaves the whole test, so later rows don't run, but the lines below can't read a
      // result that isn't there. The streamed error is evaluated only when the check fails.
      ASSERT_TRUE(r.ok()) << r.error().depuracion();
      EXPECT_EQ(r->comando, c.bien->comando);
      EXPECT_EQ(r->posicionales, c.bien->posicionales);
      EXPECT_EQ(r->valores, c.bien->valores);
      EXPECT_EQ(r->banderas, c.bien->banderas);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().depuracion(), *c.depuracion);
      if (!c.texto.empty()) {
        EXPECT_EQ(r.error().texto(), c.texto);
      }
    }
  }
}

TEST(Argumentos, AccesoresSeparanValoresDeBanderas) {
  const Palabras palabras = {"red", "emitir", "id", "--salida", "", "--nombre", "pc"};
  const auto r = Argumentos::analizar(palabras);
  ASSERT_TRUE(r.ok());
  // An empty value that was given is not the same as an absent option: Salida yields "", while
  // Dias, not in the words, yields nullopt.
  EXPECT_EQ(r->valor(Opcion::Salida), std::optional<std::string_view>(""));
  EXPECT_EQ(r->valor(Opcion::Nombre), std::optional<std::string_view>("pc"));
  EXPECT_EQ(r->valor(Opcion::Dias), std::nullopt);
  // tiene answers for flags only, so it is false for Nombre although the words include --nombre
  // pc.
  EXPECT_FALSE(r->tiene(Opcion::Nombre));

  const auto s = Argumentos::analizar(Palabras{"salir", "--si"});
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(s->tiene(Opcion::Si));
  EXPECT_EQ(s->valor(Opcion::Si), std::nullopt);
}

TEST(Argumentos, QuitarBanderaEnCualquierSitio) {
  Palabras p = {"--panel", "estado", "--frase-stdin", "--panel", "x"};
  // One call removes both copies of --panel, before and after the order, and keeps the remaining
  // words in order. The result tells whether anything was removed, hence false on the second call.
  EXPECT_TRUE(quitar_bandera(p, Opcion::Panel));
  EXPECT_EQ(p, (Palabras{"estado", "--frase-stdin", "x"}));
  EXPECT_FALSE(quitar_bandera(p, Opcion::Panel));
  EXPECT_TRUE(quitar_bandera(p, Opcion::FraseStdin));
  EXPECT_EQ(p, (Palabras{"estado", "x"}));
  // With --panel still in front, estado would not be the first word and no order would be
  // recognised.
  const auto r = Argumentos::analizar(p);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->comando, Comando::Estado);
}

TEST(Orden, PalabrasYOpciones) {
  EXPECT_EQ(Comando(Comando::RedCrear).palabras(), "red crear");
  EXPECT_EQ(Comando(Comando::AdminLlave).palabras(), "admin llave");
  EXPECT_EQ(Comando(Comando::AdminLlave).lista_de_palabras(), (Palabras{"admin", "llave"}));
  EXPECT_EQ(Comando(Comando::Invitar).lista_de_palabras(), (Palabras{"invitar"}));
  EXPECT_EQ(Comando(Comando::RedInterna).palabras(), "__red");
  EXPECT_EQ(Opcion(Opcion::SinFrase).mostrar_con_guiones(), "--sin-frase");
  Palabras p = {"red", "rotar"};
  // This overload appends the dashed name to an existing word list instead of returning it.
  Opcion(Opcion::Si).mostrar_con_guiones(p);
  EXPECT_EQ(p, (Palabras{"red", "rotar", "--si"}));
}

TEST(Orden, TablasCoherentes) {
  // Cada orden se analiza por sus propias palabras canónicas, y ningún alias
  // es prefijo de otro (si lo fuera, el más corto nunca ganaría).
  std::vector<std::vector<std::string_view>> todos;
  for (std::size_t i = 0; i < Comando::CUANTOS; ++i) {
    const Comando c = *Comando::desde_indice(i);
    // Feeding back the canonical words must give the same index, which ties each command's words
    // to its own table entry.
    const auto r = Argumentos::analizar(c.lista_de_palabras());
    ASSERT_TRUE(r.ok()) << c.palabras();
    EXPECT_EQ(r->comando.indice(), i);
    for (const auto& al : c.alias()) todos.push_back(al);
  }
  for (const auto& x : todos) {
    for (const auto& y : todos) {
      // Entries are skipped by address, so the same alias listed twice still fails. The size check
      // also keeps std::equal from reading past the end of y.
      if (&x == &y || x.size() > y.size()) continue;
      EXPECT_FALSE(std::equal(x.begin(), x.end(), y.begin())) << x[0];
    }
  }
  // Ninguna orden acepta las dos «nueva», y nadie acepta las banderas globales.
  for (std::size_t i = 0; i < Comando::CUANTOS; ++i) {
    const Comando c = *Comando::desde_indice(i);
    std::set<std::string_view> nombres;
    for (const Opcion o : c.opciones()) {
      // insert reports false for a name already seen. Options that share a written name, as Nueva
      // and NuevaRuta do, would be ambiguous within one order.
      EXPECT_TRUE(nombres.insert(o.nombre()).second) << c.palabras() << " " << o.nombre();
      EXPECT_NE(o.indice(), Opcion::Panel);
      EXPECT_NE(o.indice(), Opcion::FraseStdin);
    }
  }
  // Las banderas son exactamente estas; las demás toman valor.
  const std::set<std::size_t> banderas = {5, 20, 21, 22, 24, 25, 27, 28};
  for (std::size_t i = 0; i < Opcion::CUANTAS; ++i) {
    // The set holds positions, so a new option placed before one of them shifts the rest and the
    // set must follow. For example, 22 and 24 are flags, but 23 must take a value.
    EXPECT_EQ(Opcion::desde_indice(i)->toma_valor(), !banderas.contains(i)) << i;
  }
}

}  // namespace
}  // namespace proto
