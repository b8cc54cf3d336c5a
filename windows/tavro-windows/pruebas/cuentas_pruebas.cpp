/*
 * Checks Windows account identifiers in their three forms: text, binary and the ones derived from
 * Unix accounts. Text is parsed into bytes and written back, and raw bytes are accepted only after
 * their revision and length are checked. Equality is then decided on those bytes. The cases need
 * no real account, since the identifiers are built from literals and numbers.
 */
#include <gtest/gtest.h>

#include "tavro_windows/cuentas.hpp"

namespace tavro::windows {
namespace {

TEST(Sid, TextoIdaYVuelta) {
  const char* casos[] = {"S-1-5-18", "S-1-5-32-544", "S-1-5-11", "S-1-1-0", "S-1-22-1-1000", "S-1-22-2-4294967295",
                         "S-1-15-3-1", "S-1-5-21-1004336348-1177238915-682003330-512"};
  for (const char* c : casos) {
    auto sid = Sid::de_texto(c);
    ASSERT_TRUE(sid.ok()) << c << ": " << sid.error().texto();
    auto texto = sid->a_texto();
    ASSERT_TRUE(texto.ok()) << c;
    EXPECT_EQ(*texto, c);
    // Eight fixed bytes plus four per subauthority, whose count is in byte 1: S-1-5-32-544 has two
    // and takes 16.
    EXPECT_EQ(sid->largo(), 8u + 4u * sid->datos()[1]) << c;
  }
}

TEST(Sid, BytesDeUsuariosAutenticados) {
  auto sid = Sid::de_texto("S-1-5-11");
  ASSERT_TRUE(sid.ok());
  // The authority, 5, is big-endian in six bytes, while the subauthority, 11, is little-endian in
  // four.
  const std::vector<std::uint8_t> esperado = {1, 1, 0, 0, 0, 0, 0, 5, 11, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(sid->bytes().begin(), sid->bytes().end()), esperado);
  // El búfer va en palabras de 8 bytes alineadas: se puede pasar como PSID.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sid->puntero()) % 8, 0u);
}

TEST(Sid, TextosQueNoSonIdentificadores) {
  for (const char* c : {"", "S", "S-1", "X-1-5-18", "S-2-5-18", "S-1-5-", "S-1-5-abc", "S-1-5-18-", "hola"}) {
    auto sid = Sid::de_texto(c);
    ASSERT_FALSE(sid.ok()) << c;
    EXPECT_EQ(sid.error().texto(), std::string("SID inválido: ") + c);
    EXPECT_EQ(sid.error().categoria(), Categoria::entrada_invalida) << c;
  }
}

TEST(Sid, CopiarComprueboLargo) {
  auto sid = Sid::de_texto("S-1-5-32-544");
  ASSERT_TRUE(sid.ok());
  std::vector<std::uint8_t> bytes(sid->bytes().begin(), sid->bytes().end());
  // Un byte, o menos bytes de los que piden sus subautoridades: mal formado.
  for (std::size_t disponibles : {std::size_t{0}, std::size_t{1}, bytes.size() - 1}) {
    // This identifier takes 16 bytes, so 15 must fail even though its header is whole.
    auto copia = Sid::copiar(bytes.data(), disponibles);
    ASSERT_FALSE(copia.ok()) << disponibles;
    EXPECT_EQ(copia.error().texto(), "SID mal formado");
    EXPECT_EQ(copia.error().categoria(), Categoria::datos_invalidos);
  }
  // Los bytes sobrantes tras el identificador se ignoran.
  bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC});
  auto copia = Sid::copiar(bytes.data(), bytes.size());
  ASSERT_TRUE(copia.ok());
  EXPECT_TRUE(copia->igual(*sid));
  // Una revisión que no es 1 no es un identificador.
  bytes[0] = 2;
  EXPECT_FALSE(Sid::copiar(bytes.data(), bytes.size()).ok());
}

TEST(Sid, IgualdadPorBytes) {
  auto a = Sid::de_texto("S-1-5-32-544");
  auto b = Sid::de_texto("S-1-5-32-544");
  auto c = Sid::de_texto("S-1-5-32-545");
  auto d = Sid::de_texto("S-1-5-32");
  ASSERT_TRUE(a.ok() && b.ok() && c.ok() && d.ok());
  EXPECT_TRUE(a->igual(*b));
  EXPECT_FALSE(a->igual(*c));
  // The shorter one is a prefix as text, but its count and length differ.
  EXPECT_FALSE(a->igual(*d));
}

TEST(Sid, CuentasUnix) {
  // User 0 becomes the system account, while group 0 below gets no special case and keeps its
  // number.
  EXPECT_EQ(sid_de_usuario_unix(0).texto_o_vacio(), "S-1-5-18");
  EXPECT_EQ(sid_de_usuario_unix(1000).texto_o_vacio(), "S-1-22-1-1000");
  EXPECT_EQ(sid_de_grupo_unix(0).texto_o_vacio(), "S-1-22-2-0");
  EXPECT_EQ(sid_de_grupo_unix(100).texto_o_vacio(), "S-1-22-2-100");
}

}  // namespace
}  // namespace tavro::windows
