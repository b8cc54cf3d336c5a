#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "llave/llave_cifrada.hpp"

namespace tavro::llave {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Parámetros mínimos: la prueba de cada bit hace cientos de derivaciones.
constexpr ParametrosArgon2 BARATOS{8, 1, 1};

class LlaveCifrada : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < semilla.size(); ++i) semilla[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t i = 0; i < aleatorio.size(); ++i) aleatorio[i] = static_cast<std::uint8_t>(200 - i);
  }
  std::array<std::uint8_t, LARGO_LLAVE_CIFRADA> sellar(const ParametrosArgon2& p = BARATOS) {
    auto r = sellar_llave(semilla, bytes(frase), p, aleatorio);
    EXPECT_TRUE(r.ok());
    return *r;
  }
  std::array<std::uint8_t, 32> semilla{};
  std::array<std::uint8_t, 40> aleatorio{};
  std::string frase = "una frase bastante larga";
};

TEST_F(LlaveCifrada, FormatoYVuelta) {
  const auto imagen = sellar(ParametrosArgon2{});
  EXPECT_EQ(std::string(imagen.begin(), imagen.begin() + 8), "tavroLC1");
  // 65536, 3 y 1 en big-endian.
  const std::uint8_t parametros[] = {0, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1};
  EXPECT_TRUE(std::equal(std::begin(parametros), std::end(parametros), imagen.begin() + 8));
  EXPECT_TRUE(std::equal(aleatorio.begin(), aleatorio.end(), imagen.begin() + 20));
  auto abierta = abrir_llave(imagen, bytes(frase), "raiz.llave");
  ASSERT_TRUE(abierta.ok()) << abierta.error().texto();
  EXPECT_TRUE(std::equal(semilla.begin(), semilla.end(), abierta->data()));
  auto mal = abrir_llave(imagen, bytes("otra frase cualquiera"), "raiz.llave");
  ASSERT_FALSE(mal.ok());
  EXPECT_EQ(mal.error().texto(), "frase incorrecta o archivo dañado");
  EXPECT_EQ(estado_de_salida(mal.error(), true), 1u);
}

TEST_F(LlaveCifrada, CadaBitCambiadoImpideAbrirla) {
  const auto imagen = sellar();
  for (std::size_t bit = 0; bit < imagen.size() * 8; ++bit) {
    auto copia = imagen;
    copia[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    auto r = abrir_llave(copia, bytes(frase), "x.llave");
    ASSERT_FALSE(r.ok()) << "bit " << bit;
    const std::string t = r.error().texto();
    const std::size_t byte = bit / 8;
    if (byte < 8) {
      EXPECT_EQ(t, "x.llave no es una llave cifrada de Tavro") << bit;
    } else if (byte < 20) {
      // Un parámetro cambiado: fuera de rango, inválido para Argon2 o, si
      // sigue siendo válido, la etiqueta no cuadra.
      const bool esperado = t == "parámetros de cifrado fuera de rango" || t.rfind("parámetros Argon2: ", 0) == 0 ||
                            t == "frase incorrecta o archivo dañado";
      EXPECT_TRUE(esperado) << bit << ": " << t;
    } else {
      EXPECT_EQ(t, "frase incorrecta o archivo dañado") << bit;
    }
  }
}

TEST_F(LlaveCifrada, LargoYTopesDeLosParametros) {
  const auto imagen = sellar();
  for (std::size_t largo : {107u, 109u, 0u}) {
    std::vector<std::uint8_t> v(imagen.begin(), imagen.end());
    v.resize(largo, 0);
    EXPECT_EQ(abrir_llave(v, bytes(frase), "k").error().texto(), "k no es una llave cifrada de Tavro") << largo;
  }
  struct Caso { ParametrosArgon2 p; std::string error; };
  const Caso casos[] = {
      {{1048577, 1, 1}, "parámetros de cifrado fuera de rango"},
      {{8, 17, 1}, "parámetros de cifrado fuera de rango"},
      {{64, 1, 9}, "parámetros de cifrado fuera de rango"},
      {{7, 1, 1}, "parámetros Argon2: "},
      {{8, 0, 1}, "parámetros Argon2: "},
      {{8, 1, 0}, "parámetros Argon2: "},
      {{16, 1, 3}, "parámetros Argon2: "},  // menos de 8 KiB por hilo
      {{8, 16, 1}, ""},                     // en el tope de pasadas
      {{64, 1, 8}, ""},                     // en el tope de hilos
  };
  for (const auto& c : casos) {
    // Se sella con parámetros válidos y se reescriben en la cabecera: así
    // el rechazo llega antes de derivar nada.
    auto v = sellar();
    auto poner = [&](std::size_t o, std::uint32_t x) {
      v[o] = x >> 24; v[o + 1] = x >> 16; v[o + 2] = x >> 8; v[o + 3] = x;
    };
    poner(8, c.p.memoria);
    poner(12, c.p.tiempo);
    poner(16, c.p.hilos);
    auto r = abrir_llave(v, bytes(frase), "k");
    ASSERT_FALSE(r.ok());
    if (c.error.empty()) {
      // Parámetros aceptados: se deriva y, como cambió la cabecera, falla la etiqueta.
      EXPECT_EQ(r.error().texto(), "frase incorrecta o archivo dañado");
    } else {
      EXPECT_EQ(r.error().texto().rfind(c.error, 0), 0u) << r.error().texto();
      EXPECT_GT(r.error().texto().size(), c.error == "parámetros Argon2: " ? c.error.size() : 0);
    }
  }
  // Y una llave sellada en el tope de hilos se abre.
  auto ocho = sellar({64, 1, 8});
  EXPECT_TRUE(abrir_llave(ocho, bytes(frase), "k").ok());
}

TEST_F(LlaveCifrada, SoloSellaSemillasDeTreintaYDosBytes) {
  // Cualquier otro largo se saldría de la imagen de 108 bytes, o dejaría
  // parte de ella sin cifrar: se rechaza antes de derivar nada.
  for (const std::size_t largo : {0u, 31u, 32u, 33u, 64u}) {
    std::vector<std::uint8_t> otra(largo);
    for (std::size_t i = 0; i < largo; ++i) otra[i] = static_cast<std::uint8_t>(0xC3 ^ i);
    auto r = sellar_llave(otra, bytes(frase), BARATOS, aleatorio);
    if (largo == 32) {
      ASSERT_TRUE(r.ok()) << r.error().texto();
      auto abierta = abrir_llave(*r, bytes(frase), "k");
      ASSERT_TRUE(abierta.ok()) << abierta.error().texto();
      EXPECT_EQ(std::vector<std::uint8_t>(abierta->bytes().begin(), abierta->bytes().end()), otra);
      continue;
    }
    const std::string esperado = "la semilla de una llave tiene 32 bytes, no " + std::to_string(largo);
    ASSERT_FALSE(r.ok()) << largo;
    EXPECT_EQ(r.error().texto(), esperado);
    EXPECT_TRUE(r.error().tiene_categoria(Categoria::entrada_invalida)) << largo;
    // La forma con sal y nonce del sistema, igual.
    auto sin_fijar = sellar_llave(otra, bytes(frase));
    ASSERT_FALSE(sin_fijar.ok()) << largo;
    EXPECT_EQ(sin_fijar.error().texto(), esperado);
  }
}

}  // namespace
}  // namespace tavro::llave
