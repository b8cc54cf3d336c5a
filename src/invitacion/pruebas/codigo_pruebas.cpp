/*
 * Tests the z-base-32 encoding and the invitation code built on it. Known byte patterns fix the
 * encoding, a round trip ties texto to analizar, and a table covers accepted spellings and the
 * exact error for each rejected form.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include "identidad/firma.hpp"
#include "invitacion/codigo.hpp"
#include "invitacion/zbase32.hpp"

namespace tavro::invitacion {
namespace {

// A key derived from a seed passes the key check in analizar, which arbitrary bytes might not.
std::array<std::uint8_t, 32> llave_publica(std::uint8_t n) {
  std::array<std::uint8_t, 32> semilla{};
  semilla.fill(n);
  const auto p = identidad::publica_de_semilla(semilla);
  std::array<std::uint8_t, 32> r{};
  std::copy(p.begin(), p.end(), r.begin());
  return r;
}

TEST(ZBase32, TreintaYDosBytesSonCincuentaYDosCaracteres) {
  std::array<std::uint8_t, 32> ceros{};
  EXPECT_EQ(a_zbase32(ceros), std::string(52, 'y'));
  std::array<std::uint8_t, 32> unos;
  unos.fill(0xff);
  // El último carácter lleva 1 bit de datos y 4 de relleno: 10000 = 16 = «o».
  EXPECT_EQ(a_zbase32(unos), std::string(51, '9') + "o");
  // The 24 bits plus one zero of padding make five groups: 11110 00010 11111 11100 01110, that is
  // 30, 2, 31, 28 and 14, or 6n9hq.
  const std::uint8_t f[] = {0xf0, 0xbf, 0xc7};
  EXPECT_EQ(a_zbase32(f), "6n9hq");
  EXPECT_EQ(de_zbase32("6n9hq"), (std::vector<std::uint8_t>(std::begin(f), std::end(f))));
  EXPECT_FALSE(de_zbase32("6n9hb").has_value());  // relleno distinto de cero («b» = 00001)
  EXPECT_FALSE(de_zbase32("6N9HQ").has_value());  // solo minúsculas
}

TEST(CodigoInvitacion, IdaYVuelta) {
  CodigoInvitacion c{llave_publica(7), std::array<std::uint8_t, 4>{0, 1, 254, 255}};
  const auto t = c.texto();
  // The 256 bits of the id take 52 characters, so the words start at position 52. The bytes 0 and
  // 255 test both ends of the word list.
  EXPECT_EQ(t.substr(52), "-agua-aire-nopal-ostra");
  EXPECT_EQ(*CodigoInvitacion::analizar(t), c);
  CodigoInvitacion sin{llave_publica(8), std::nullopt};
  EXPECT_EQ(sin.texto().size(), 52u);
  EXPECT_EQ(*CodigoInvitacion::analizar(sin.texto()), sin);
}

TEST(CodigoInvitacion, TablaDeAnalisis) {
  const CodigoInvitacion c{llave_publica(3), std::array<std::uint8_t, 4>{12, 13, 14, 15}};
  const std::string id = c.texto().substr(0, 52);
  std::string id_mayus = id;
  for (auto& ch : id_mayus) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // El último carácter solo lleva 1 bit de datos: «b» (00010) pone un 1 en el relleno.
  const std::string id_relleno = id.substr(0, 51) + "b";
  const std::string inval = "código inválido (falta el id del admin)";
  const std::string cuatro = "el código debe terminar en 4 palabras";

  struct Caso { std::string texto; std::string error; bool con_secreto; };
  // An empty error marks a case that must succeed. With 51 characters the decoder rejects the
  // length, since 255 mod 8 is 7; with an extra y it accepts 53 characters but yields 33 bytes,
  // and the size check in analizar rejects them.
  const Caso casos[] = {
      {c.texto(), "", true},
      {"  \xC2\xA0" + id_mayus + "-BARCO-Bambu-baile-balsa\n", "", true},
      {"TAVRO://UNIRSE/" + c.texto(), "", true},
      {id, "", false},
      {"", inval, false},
      {id.substr(0, 51), inval, false},
      {id + "y", inval, false},
      {id_relleno, inval, false},
      {std::string(52, 'y'), "", false},  // el punto 0 se descomprime: es una llave válida
      {id + "-barco-bambu-baile", cuatro, false},
      {id + "-barco-bambu-baile-balsa-agua", cuatro, false},
      {id + "-", cuatro, false},
      {id + "-agua--alba-alce", "«» no es una palabra del código", false},
      {id + "-agua-Zzz-alba-alce", "«zzz» no es una palabra del código", false},
      {"-agua-aire-alba-alce", inval, false},
  };
  for (const auto& k : casos) {
    auto r = CodigoInvitacion::analizar(k.texto);
    if (k.error.empty()) {
      ASSERT_TRUE(r.ok()) << k.texto << ": " << r.error().texto();
      EXPECT_EQ(r->secreto.has_value(), k.con_secreto) << k.texto;
      if (k.con_secreto) {
        EXPECT_EQ(*r, c);
      }
    } else {
      ASSERT_FALSE(r.ok()) << k.texto;
      EXPECT_EQ(r.error().texto(), k.error) << k.texto;
    }
  }
}

}  // namespace
}  // namespace tavro::invitacion
