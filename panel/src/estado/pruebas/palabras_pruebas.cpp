// La comprobación que deja confirmar y las palabras de cada orden, como
// tablas.
#include <gtest/gtest.h>

#include "panel/palabras.hpp"
#include "panel/panel.hpp"
#include "panel/textos.hpp"

namespace panel {
namespace {

using O = Operacion;
using proto::Opcion;

// Phrases left out become empty secrets, so a row about a new phrase shows that the current one is
// missing unless it gives one.
OperacionPendiente pendiente(Operacion op, std::string frase, std::string nueva = {}, std::string repetir = {}) {
  return {std::move(op), TextoSecreto(std::move(frase)), TextoSecreto(std::move(nueva)), TextoSecreto(std::move(repetir))};
}

// These two tell characters from bytes: eleven accented letters already take 22 bytes, so a check
// on size() would let them through where a count of characters stops them.
const std::string DOCE_ACENTOS = "ááááááááááää";  // 12 caracteres, 24 bytes
const std::string ONCE_ACENTOS = "ááááááááááá";   // 11 caracteres, 22 bytes

TEST(ValidarOperacion, Tabla) {
  struct Caso {
    const char* nombre;
    OperacionPendiente p;
    bool vale;
  };
  // The rows cover four rules: most orders need only the current phrase, some need only a new
  // phrase typed twice, changing the network key needs both, and leaving a network needs none. The
  // current phrase is not trimmed, which is why a single blank is enough.
  Caso casos[] = {
      {"con frase vale", pendiente(O::RevocarEquipos{{"a"}}, "x"), true},
      {"sin frase no", pendiente(O::RevocarEquipos{{"a"}}, ""), false},
      {"un blanco cuenta como frase", pendiente(O::RespaldarLlave{}, " "), true},
      {"guardar, etiquetar, invitar, política, delegar, quitar admin, recursos, dominio: la frase",
       pendiente(O::CambiarDominio{"x"}, ""), false},
      {"0 sin frase", pendiente(O::GuardarEquipo{"a", {}}, ""), false},
      {"2 con frase", pendiente(O::EtiquetarEquipos{"t", {}}, "f"), true},
      {"3 sin frase", pendiente(O::Invitar{}, ""), false},
      {"4 con frase", pendiente(O::CambiarPolitica{proto::CambioPolitica{proto::CambioPolitica::Abierta{}}}, "f"), true},
      {"7 sin frase", pendiente(O::DelegarAdmin{"a", {}}, ""), false},
      {"8 con frase", pendiente(O::RevocarAdmin{"a"}, "f"), true},
      {"9 sin frase", pendiente(O::DeclararRecurso{"r", {}}, ""), false},
      {"10 con frase", pendiente(O::QuitarRecurso{"r"}, "f"), true},
      {"crear red: 12 letras de 2 bytes valen", pendiente(O::CrearRed{"c", ""}, "", DOCE_ACENTOS, DOCE_ACENTOS), true},
      {"crear red: 11 no, aunque sean 22 bytes", pendiente(O::CrearRed{"c", ""}, "", ONCE_ACENTOS, ONCE_ACENTOS), false},
      {"crear red: repetición distinta no", pendiente(O::CrearRed{"c", ""}, "", DOCE_ACENTOS, DOCE_ACENTOS + "x"), false},
      {"crear red: la frase no cuenta", pendiente(O::CrearRed{"c", ""}, "cualquiera", "corta", "corta"), false},
      {"restaurar con la frase vacía y una nueva válida", pendiente(O::RestaurarLlave{}, "", "123456789012", "123456789012"),
       true},
      {"llave de admin", pendiente(O::CrearLlaveAdmin{}, "", "123456789012", "123456789012"), true},
      {"llave de admin con 11", pendiente(O::CrearLlaveAdmin{}, "", "12345678901", "12345678901"), false},
      {"salir siempre", pendiente(O::SalirDeRed{"r"}, ""), true},
      {"cambiar la llave sin la frase actual no", pendiente(O::CambiarLlaveRed{{}}, "", "123456789012", "123456789012"),
       false},
      {"cambiar la llave con las dos", pendiente(O::CambiarLlaveRed{{}}, "f", "123456789012", "123456789012"), true},
      {"cambiar la llave con la nueva corta no", pendiente(O::CambiarLlaveRed{{}}, "f", "1234", "1234"), false},
  };
  // EXPECT lets the remaining rows run after a failure, and the row name tells which one it was.
  for (const auto& c : casos) EXPECT_EQ(validar_operacion(c.p), c.vale) << c.nombre;
}

TEST(PalabrasDeOrdenes, Ayudantes) {
  using P = Palabras;
  // A value that is blank once trimmed drops the option as well as the value, so the list comes
  // back unchanged.
  EXPECT_EQ(poner_opcion_con_valor({"x"}, Opcion::Usos, "   "), (P{"x"}));
  EXPECT_EQ(poner_opcion_con_valor({"x"}, Opcion::Usos, "  5  "), (P{"x", "--usos", "5"}));
  // Trimming follows Unicode: the no-break space and the em space go away just like plain blanks.
  EXPECT_EQ(poner_opcion_con_valor({}, Opcion::Caduca, "\u00A010m\u2003"), (P{"--caduca", "10m"}));
  // Unlike the helper above, this one writes the option even for an empty value and keeps the
  // blanks around a name.
  EXPECT_EQ(poner_opcion_admin({"revocar"}, ""), (P{"revocar", "--admin", ""}));
  EXPECT_EQ(poner_opcion_admin({"revocar"}, " ana "), (P{"revocar", "--admin", " ana "}));
  EXPECT_EQ(palabras_de_recurso({PeticionRecurso::Quitar{"Impresora"}}), (P{"red", "recurso", "quitar", "Impresora"}));
  // The high byte comes first: C0, A8, 01, 0A give 192, 168, 1, 10.
  EXPECT_EQ(palabras_de_recurso({PeticionRecurso::Declarar{"imp", 0xC0A8010Au}}),
            (P{"red", "recurso", "imp", "192.168.1.10"}));
  // Both ends of the range, to catch a lost zero octet or a sign extension in the shifts.
  EXPECT_EQ(ipv4_con_puntos(0), "0.0.0.0");
  EXPECT_EQ(ipv4_con_puntos(0xFFFFFFFFu), "255.255.255.255");
}

TEST(PalabrasDeOrdenes, CadaOperacion) {
  using P = Palabras;
  struct Caso {
    const char* nombre;
    Operacion op;
    // Empty means palabras_de_operacion leaves the words of that order to someone else, which is
    // not the same as an empty list.
    std::optional<P> palabras;
  };
  proto::CambioPolitica permitir;
  {
    // The policy change is parsed from words instead of being built by hand, so its row below also
    // checks that analizar and a_palabras undo each other.
    const std::vector<std::string> w{"servidor-central", "servidores"};
    auto r = proto::CambioPolitica::analizar(w);
    // Must stop the test here, because the next line moves the value out of the answer.
    ASSERT_TRUE(r.ok());
    permitir = std::move(r).valor();
  }
  Caso casos[] = {
      {"guardar: lo arma su tarea", O::GuardarEquipo{"a", {}}, std::nullopt},
      {"revocar", O::RevocarEquipos{{"a", "b"}}, P{"revocar", "a", "b", "--si"}},
      {"etiquetar: lo arma su tarea", O::EtiquetarEquipos{"t", {}}, std::nullopt},
      {"invitar: del formulario", O::Invitar{}, std::nullopt},
      {"política", O::CambiarPolitica{permitir}, P{"red", "politica", "servidor-central", "servidores"}},
      {"crear red sin dominio", O::CrearRed{"casa", "  "}, P{"red", "crear", "casa"}},
      {"crear red con dominio", O::CrearRed{"casa", "casa.internal"}, P{"red", "crear", "casa", "--dominio", "casa.internal"}},
      {"salir", O::SalirDeRed{"casa"}, P{"salir", "--si"}},
      {"delegar: las preparadas", O::DelegarAdmin{"ana", {"admin", "delegar", "k"}}, P{"admin", "delegar", "k"}},
      {"quitar admin", O::RevocarAdmin{"ana"}, P{"revocar", "--admin", "ana", "--si"}},
      {"declarar: las preparadas", O::DeclararRecurso{"r", {"red", "recurso", "r", "10.0.0.1"}},
       P{"red", "recurso", "r", "10.0.0.1"}},
      {"quitar recurso", O::QuitarRecurso{"r"}, P{"red", "recurso", "quitar", "r"}},
      {"dominio tal cual", O::CambiarDominio{" x "}, P{"red", "dominio", " x "}},
      {"respaldo", O::RespaldarLlave{}, P{"red", "respaldo"}},
      {"restaurar", O::RestaurarLlave{}, P{"red", "restaurar"}},
      {"rotar sin excluidos", O::CambiarLlaveRed{{}}, P{"red", "rotar", "--si"}},
      {"rotar con excluidos", O::CambiarLlaveRed{{"a", "b"}}, P{"red", "rotar", "--si", "--excluir", "a,b"}},
      {"llave de admin", O::CrearLlaveAdmin{}, P{"admin", "llave"}},
  };
  // Compares optionals, so a row with nullopt fails if a list comes back, even an empty one.
  for (const auto& c : casos) EXPECT_EQ(palabras_de_operacion(c.op), c.palabras) << c.nombre;
  EXPECT_EQ(palabras_de_renombrar("a", "b"), (P{"admin", "renombrar", "a", "b"}));
  // An empty tag list still travels as a word of its own, so the number of arguments does not
  // change.
  EXPECT_EQ(palabras_de_etiquetas("a", ""), (P{"admin", "etiquetas", "a", ""}));
  // The address is 0 here and is ignored; only Fija turns it into dotted form.
  EXPECT_EQ(palabras_de_ipv4("a", {Ipv4Elegida::Tipo::Ninguna, 0}), (P{"admin", "ipv4", "a", "no"}));
  EXPECT_EQ(palabras_de_ipv4("a", {Ipv4Elegida::Tipo::Auto, 0}), (P{"admin", "ipv4", "a", "auto"}));
  EXPECT_EQ(palabras_de_ipv4("a", {Ipv4Elegida::Tipo::Fija, 0x0A000005u}), (P{"admin", "ipv4", "a", "10.0.0.5"}));
}

TEST(PalabrasDeOrdenes, InvitacionYUnion) {
  using P = Palabras;
  Panel p({"tavro", std::nullopt, std::string("t")});
  // The panel starts with "10m" and "1", so both are cleared to leave the bare command.
  p.invitacion_caduca = "";
  p.invitacion_usos = "";
  EXPECT_EQ(palabras_de_invitacion(p), (P{"invitar"}));
  // With no catalogue to look in, tag id 7 is written as "#7" instead of being dropped.
  p.invitacion_etiquetas = {7};  // sin respuesta: catálogo vacío
  EXPECT_EQ(palabras_de_invitacion(p), (P{"invitar", "--etiquetas", "#7"}));
  // The code is positional and stays even when empty, whereas the blank name and hint add no
  // option.
  EXPECT_EQ(palabras_de_union(p), (P{"unirse", ""}));
  p.union_codigo = "c";
  p.union_pista = "1.2.3.4:5";
  EXPECT_EQ(palabras_de_union(p), (P{"unirse", "c", "--pista", "1.2.3.4:5"}));
}

TEST(TextosDelPanel, Normalizacion) {
  // Accented letters are lowered too, which an ASCII-only conversion would leave as they were.
  EXPECT_EQ(recortado_en_minusculas("  ÁRBOL-Ñ  "), "árbol-ñ");
  EXPECT_EQ(minusculas("İSTANBUL"), "i̇stanbul");  // sin reglas turcas
  // Everything between the digits is dropped and the digits close up, so separate groups merge
  // into one number.
  EXPECT_EQ(solo_digitos("a1 b2-3"), "123");
  // The ideographic space counts as a blank, and so does the tab at the other end.
  EXPECT_EQ(recortado("\u3000x\t"), "x");
}

}  // namespace
}  // namespace panel
