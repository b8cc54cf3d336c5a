/*
 * Checks the two ways of reading text from the input: split into lines that keep their endings,
 * and as a secret line without its ending. Both run on in-memory data, so chunk sizes and the
 * point where the input ends are chosen by the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consola/entrada.hpp"
#include "consola/sin_eco.hpp"

namespace tavro::consola {
namespace {

// Entrega los bytes en trozos del tamaño dado, como una tubería lenta.
struct Trozos final : FuenteBytes {
  std::string datos;
  std::size_t trozo;
  std::size_t pos = 0;
  Resultado<std::size_t> leer(std::span<std::uint8_t> d) override {
    // Once all the data is delivered the minimum is 0, which stands for the end of the input.
    const std::size_t n = std::min({trozo, d.size(), datos.size() - pos});
    std::copy_n(datos.begin() + static_cast<long>(pos), n, d.begin());
    pos += n;
    return n;
  }
};

std::vector<std::string> todas(LectorLineas& l) {
  std::vector<std::string> r;
  for (;;) {
    auto s = l.siguiente(4);
    EXPECT_TRUE(s.ok());
    if (!s.ok() || !s->has_value()) return r;
    r.emplace_back(reinterpret_cast<const char*>((*s)->data()), (*s)->size());
  }
}

TEST(LectorLineas, UnSoloBuferParaFraseYRespuestas) {
  // The same four lines must come out however the reads fall. With chunks of 3, a read can return
  // "a\ns", the end of one line and the start of the next, so the reader has to keep the leftover
  // byte.
  for (std::size_t trozo : {1u, 3u, 4096u}) {
    Trozos f;
    f.datos = "frase secreta\ns\r\nn\nultima sin fin";
    f.trozo = trozo;
    LectorLineas lector(f);
    EXPECT_EQ(todas(lector), (std::vector<std::string>{"frase secreta\n", "s\r\n", "n\n", "ultima sin fin"}))
        << "trozo " << trozo;
  }
}

}  // namespace
}  // namespace tavro::consola

namespace tavro::consola {
namespace {

TEST(LineaSecreta, QuitaElFinalYElFinDeLaEntradaEsError) {
  auto leer = [](std::string datos) {
    std::size_t i = 0;
    return leer_linea_secreta([&]() -> Resultado<std::optional<std::uint8_t>> {
      if (i == datos.size()) return std::optional<std::uint8_t>{};
      return std::optional<std::uint8_t>(static_cast<std::uint8_t>(datos[i++]));
    });
  };
  // The 300 bytes must come back whole, without the "\r\n" or what follows it.
  auto r = leer(std::string(300, 'a') + "\r\nresto");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data()), r->size()), std::string(300, 'a'));
  auto vacia = leer("\n");
  ASSERT_TRUE(vacia.ok());
  EXPECT_TRUE(vacia->empty());
  // An empty line is a valid empty secret, but input that stops before a line break is an error
  // even though bytes were read.
  auto sin_fin = leer("sin salto");
  ASSERT_FALSE(sin_fin.ok());
  EXPECT_EQ(sin_fin.error().texto(), "la entrada terminó");
}

}  // namespace
}  // namespace tavro::consola
