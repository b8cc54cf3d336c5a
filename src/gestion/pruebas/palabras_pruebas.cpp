/*
 * Checks the word table, the fingerprint text, the backup round trip with its errors, and the
 * two-word confirmation. Expected values come from fixed table entries, from the derivation
 * functions or from feeding one function's output to its inverse. Backup texts are made by joining
 * generated words with unir and then altering case, spacing, count or content, so each failure has
 * one intended cause.
 */
#include <gtest/gtest.h>

#include <set>

#include "gestion/palabras.hpp"
#include "identidad/derivaciones.hpp"
#include "tavro/aleatorio.hpp"

namespace tavro::gestion {
namespace {

std::string unir(const std::vector<std::string_view>& p) {
  std::string r;
  for (auto w : p) {
    if (!r.empty()) r += ' ';
    r += w;
  }
  return r;
}

TEST(ListaDePalabras, FijaYSinRepetidas) {
  EXPECT_EQ(LISTA_DE_PALABRAS[0], "agua");
  EXPECT_EQ(LISTA_DE_PALABRAS[13], "bambu");
  EXPECT_EQ(LISTA_DE_PALABRAS[231], "abeja");
  EXPECT_EQ(LISTA_DE_PALABRAS[255], "ostra");
  // A set drops duplicates, so 256 elements means no word is repeated. A repeated word would also
  // break the loop below, because the reverse map keeps the first index.
  std::set<std::string_view> distintas(LISTA_DE_PALABRAS.begin(), LISTA_DE_PALABRAS.end());
  EXPECT_EQ(distintas.size(), 256u);
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(byte_exacto(LISTA_DE_PALABRAS[i]), i);
  EXPECT_FALSE(byte_exacto("Agua").has_value());
  EXPECT_EQ(byte_de_palabra("AGUA"), 0);
  EXPECT_EQ(byte_de_palabra("\xE2\x84\xAA" "iwi"), 107);  // signo de kelvin: su minúscula es «k»
  EXPECT_FALSE(byte_de_palabra("aguas").has_value());
}

TEST(Huella, CuatroPalabrasDeLaDerivacion) {
  std::array<std::uint8_t, 32> equipo{};
  equipo[0] = 9;
  const auto b = identidad::bytes_de_huella(equipo);
  const std::string esperado = std::string(LISTA_DE_PALABRAS[b[0]]) + " " + std::string(LISTA_DE_PALABRAS[b[1]]) +
                               " " + std::string(LISTA_DE_PALABRAS[b[2]]) + " " + std::string(LISTA_DE_PALABRAS[b[3]]);
  EXPECT_EQ(huella_en_palabras(equipo), esperado);
  // Changing only the last byte shows that the end of the key also reaches the fingerprint.
  equipo[31] = 1;
  EXPECT_NE(huella_en_palabras(equipo), esperado);
}

class Respaldo : public ::testing::Test {
 protected:
  std::array<std::uint8_t, 32> semilla_ceros{};
};

TEST_F(Respaldo, IdaYVueltaConMayusculas) {
  std::array<std::uint8_t, 32> semilla{};
  bytes_al_azar(semilla);
  const auto palabras = respaldo_en_palabras(semilla);
  ASSERT_EQ(palabras.size(), 34u);
  // Leading spaces and a final newline must not count as words.
  std::string texto = "  " + unir(palabras) + "\n";
  auto r = llave_de_respaldo(texto);
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_TRUE(std::equal(semilla.begin(), semilla.end(), r->data()));
  for (auto& c : texto) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(llave_de_respaldo(texto).ok());
}

TEST_F(Respaldo, ErroresEnOrdenDePrecedencia) {
  const auto palabras = respaldo_en_palabras(semilla_ceros);
  // A zero byte maps to entry 0, "agua". The last two words are left out because they come from
  // the check bytes.
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(palabras[i], "agua");
  const std::string bien = unir(palabras);

  auto cambiada = palabras;
  // Position 5 holds "agua" here, so it becomes "aire": seed byte 5 goes from 0 to 1 while the
  // check words stay those of the old seed. The word is valid and the count is still 34, so only
  // the check can fail.
  cambiada[5] = cambiada[5] == "aire" ? "alba" : "aire";
  auto sin_una = palabras;
  sin_una.pop_back();

  struct Caso { std::string texto, error; };
  const Caso casos[] = {
      // La palabra ajena va antes que el número de palabras, y se cita como se tecleó.
      {"agua AGUAS", "«AGUAS» no es una palabra del respaldo"},
      {unir(sin_una) + " Xilofono", "«Xilofono» no es una palabra del respaldo"},
      {"", "el respaldo tiene 34 palabras (hay 0)"},
      {unir(sin_una), "el respaldo tiene 34 palabras (hay 33)"},
      {bien + " agua", "el respaldo tiene 34 palabras (hay 35)"},
      {unir(cambiada), "las palabras no cuadran: revisa el orden y la ortografía"},
  };
  for (const auto& c : casos) {
    auto r = llave_de_respaldo(c.texto);
    // ASSERT stops the test here, since error() is only meaningful on a failed result.
    ASSERT_FALSE(r.ok()) << c.texto;
    EXPECT_EQ(r.error().texto(), c.error);
  }
}

// Tries all 65,536 byte pairs. The strict p < q proves both that the positions differ and that the
// smaller comes first; the set proves that each of the 34 positions can be reached.
TEST(Confirmacion, PosicionesDistintasYTodasPosibles) {
  std::set<int> vistas;
  for (int b0 = 0; b0 < 256; ++b0)
    for (int b1 = 0; b1 < 256; ++b1) {
      const auto [p, q] = posiciones_de_bytes(static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1));
      ASSERT_LT(p, q);
      ASSERT_LT(q, 34);
      vistas.insert(p);
      vistas.insert(q);
    }
  EXPECT_EQ(vistas.size(), 34u);
}

TEST(Confirmacion, DosPalabrasEnSuOrden) {
  std::array<std::uint8_t, 32> semilla{};
  // Gives each position its own byte: position 3 holds 43 ("cine") and position 20 holds 60
  // ("dragon"), so swapped words cannot pass as equal.
  for (std::size_t i = 0; i < 32; ++i) semilla[i] = static_cast<std::uint8_t>(i + 40);
  const auto palabras = respaldo_en_palabras(semilla);
  const std::uint8_t pos[] = {3, 20};
  const auto esperado = palabras_en_posiciones(pos, palabras);
  const std::string a(palabras[3]), b(palabras[20]);
  EXPECT_EQ(leer_palabras(a + "  " + b), esperado);
  EXPECT_EQ(leer_palabras(" " + std::string(1, static_cast<char>(std::toupper(a[0]))) + a.substr(1) + " " + b), esperado);
  EXPECT_NE(leer_palabras(b + " " + a), esperado);
  // A repeated extra word makes the list three entries long, so it differs even though the first
  // two match.
  EXPECT_NE(leer_palabras(a + " " + b + " " + b), esperado);
  EXPECT_NE(leer_palabras(a + " nopalabra"), esperado);
}

}  // namespace
}  // namespace tavro::gestion
