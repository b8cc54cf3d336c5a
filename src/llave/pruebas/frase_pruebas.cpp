/*
 * Checks where the passphrase is taken from and which ones are accepted, without touching the real
 * input or environment. A scripted source supplies the line, the variable and the answers, and
 * records each question. The tests go through the sources in order of priority and cover what is
 * trimmed, when the minimum length applies and what happens when the input ends.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "llave/frase.hpp"

namespace tavro::llave {
namespace {

Secreto secreto(const std::string& s) {
  return Secreto(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}
std::string texto(const Secreto& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size()); }

// Fuentes de prueba: registran lo que se preguntó.
struct Fuentes final : FuentesFrase {
  bool stdin_activa = false;
  // Without a value, the input has ended; an empty text would be a line with nothing in it.
  std::optional<std::string> linea;
  std::optional<std::string> var;
  // Used up from the front, one for each question.
  std::deque<std::string> respuestas;
  std::vector<std::string> preguntas;

  bool por_stdin() override { return stdin_activa; }
  Resultado<std::optional<Secreto>> linea_stdin() override {
    if (!linea) return std::optional<Secreto>{};
    return std::optional<Secreto>(secreto(*linea));
  }
  std::optional<Secreto> variable() override {
    if (!var) return std::nullopt;
    return secreto(*var);
  }
  Resultado<Secreto> preguntar(std::string_view t) override {
    preguntas.emplace_back(t);
    // Running out of answers stands for an input that ends in the middle of a question.
    if (respuestas.empty()) return Error::mensaje("la entrada terminó");
    auto r = secreto(respuestas.front());
    respuestas.pop_front();
    return r;
  }
};

const std::string CORTA = "frase-corta";           // 11 caracteres
const std::string DOCE_DOBLES = "ññññññññññññ";      // 12 caracteres, 24 bytes
// Its 22 bytes would pass a minimum of 12 if bytes were counted; its 11 characters must not.
const std::string ONCE_DOBLES = "ñññññññññññ";       // 11 caracteres, 22 bytes

TEST(LeerFrase, PorLaEntradaEstandar) {
  struct Caso { std::string linea; bool crear; std::string esperado; std::string error; };
  // Trailing line endings are removed, even several, but blanks stay and count: "  con blancos  "
  // has 15 characters and is accepted as new, while trimmed it would have 11. An empty passphrase
  // is allowed when no key is being created.
  const Caso casos[] = {
      {"una frase larga\r\n", false, "una frase larga", ""},
      {"  con blancos  \n\r\n", true, "  con blancos  ", ""},
      {"\r\n\n", false, "", ""},
      {CORTA + "\n", true, "", "la frase debe tener al menos 12 caracteres"},
      {DOCE_DOBLES + "\n", true, DOCE_DOBLES, ""},
      {ONCE_DOBLES + "\n", true, "", "la frase debe tener al menos 12 caracteres"},
  };
  for (const auto& c : casos) {
    Fuentes f;
    f.stdin_activa = true;
    f.linea = c.linea;
    // Set in each case, so a wrong order of sources would show up as a different passphrase or a
    // missing error.
    f.var = "la variable se ignora";
    auto r = leer_frase(c.crear, f);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().texto();
      EXPECT_EQ(texto(*r), c.esperado);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().texto(), c.error);
    }
    EXPECT_TRUE(f.preguntas.empty()) << "con la entrada estándar no se pregunta nada";
  }
}

TEST(LeerFrase, EntradaTerminadaEsErrorDeLectura) {
  // `linea` is left without a value. That is a read error, unlike the blank line above, which
  // gives an empty passphrase.
  Fuentes f;
  f.stdin_activa = true;
  auto r = leer_frase(false, f);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().externo().texto, "no se pudo leer la frase");
}

TEST(LeerFrase, LaVariableSeUsaTalCual) {
  Fuentes f;
  // The two final blanks must survive: the variable is not trimmed.
  f.var = "frase de la variable  ";
  auto r = leer_frase(true, f);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(texto(*r), "frase de la variable  ");
  f.var = CORTA;
  EXPECT_EQ(leer_frase(true, f).error().texto(), "la frase debe tener al menos 12 caracteres");
  // The same short text is valid for an existing key, since the minimum applies only to new ones.
  EXPECT_TRUE(leer_frase(false, f).ok());
  EXPECT_TRUE(f.preguntas.empty());
}

TEST(LeerFrase, PreguntaSinEco) {
  {
    Fuentes f;
    // One character is enough to open an existing key, and there is no second question.
    f.respuestas = {"x"};
    auto r = leer_frase(false, f);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(texto(*r), "x");
    EXPECT_EQ(f.preguntas, (std::vector<std::string>{"Frase de la llave: "}));
  }
  {
    Fuentes f;  // corta: se rechaza antes de pedir la repetición
    // A second answer is available, so the single question recorded shows that the length check
    // came first.
    f.respuestas = {CORTA, CORTA};
    EXPECT_EQ(leer_frase(true, f).error().texto(), "la frase debe tener al menos 12 caracteres");
    EXPECT_EQ(f.preguntas.size(), 1u);
  }
  {
    Fuentes f;
    // They differ only in the case of the last letter: the comparison is exact.
    f.respuestas = {"una frase bastante larga", "una frase bastante largA"};
    EXPECT_EQ(leer_frase(true, f).error().texto(), "las frases no coinciden");
    EXPECT_EQ(f.preguntas, (std::vector<std::string>{"Frase de la llave: ", "Repite la frase: "}));
  }
  {
    Fuentes f;
    f.respuestas = {"una frase bastante larga", "una frase bastante larga"};
    auto r = leer_frase(true, f);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(texto(*r), "una frase bastante larga");
  }
  {
    Fuentes f;  // la entrada termina en la repetición
    // There is one answer for two questions, so the repetition fails. The error must keep both the
    // outer message and its cause, and not be taken for a mismatch.
    f.respuestas = {"una frase bastante larga"};
    auto r = leer_frase(true, f);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), "no se pudo leer la frase: la entrada terminó");
  }
}

}  // namespace
}  // namespace tavro::llave
