// Firma y verificación de declaraciones, y las ayudas de etiquetas y reloj.

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <string>
#include <vector>

#include "identidad/etiquetas.hpp"
#include "identidad/firma.hpp"
#include "identidad/tiempo.hpp"

namespace tavro::identidad {
namespace {

// A seed of 32 equal bytes: the same n gives the same key pair in every run, so tests can compare
// signatures exactly.
std::array<std::uint8_t, 32> semilla(std::uint8_t n) {
  std::array<std::uint8_t, 32> s{};
  s.fill(n);
  return s;
}

// Copies the text without a terminator, so "abc" is a body of exactly 3 bytes.
std::vector<std::uint8_t> cuerpo(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Firma, BytesFirmadosDominioCeroTipoYCuerpo) {
  // With an empty body only the fixed header remains: 20 bytes ending in the zero at index 19,
  // then 4 bytes of type, 24 in all.
  const auto vacio = bytes_firmados(7, {});
  ASSERT_EQ(vacio.size(), 24u);
  EXPECT_EQ(vacio[19], 0);
  EXPECT_EQ((std::vector<std::uint8_t>(vacio.begin() + 20, vacio.end())), (std::vector<std::uint8_t>{0, 0, 0, 7}));
  const auto c = cuerpo("abc");
  // Four different bytes in the type pin its big-endian order, and the 3 bytes of body follow
  // directly: 24 + 3 = 27.
  const auto m = bytes_firmados(0x01020304, c);
  ASSERT_EQ(m.size(), 27u);
  EXPECT_EQ((std::vector<std::uint8_t>(m.begin() + 20, m.end())),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 'a', 'b', 'c'}));
}

TEST(Firma, CadaTipoVerificaSoloBajoElSuyo) {
  const auto s = semilla(1);
  const auto pub = publica_de_semilla(s);
  const auto c = cuerpo("cuerpo");
  const auto f2 = firmar_bytes(2, c, s);
  const auto f8 = firmar_bytes(8, c, s);
  EXPECT_NE(f2, f8);
  EXPECT_TRUE(verificar_bytes(2, c, pub, f2).ok());
  EXPECT_TRUE(verificar_bytes(8, c, pub, f8).ok());
  // Body, key and signature are all genuine; only the type differs. Since the type is part of the
  // signed bytes, a signature made for type 2 cannot pass as one for type 8.
  const auto cruzada = verificar_bytes(8, c, pub, f2);
  ASSERT_FALSE(cruzada.ok());
  EXPECT_EQ(cruzada.error().texto(), "firma inválida");
  EXPECT_EQ(cruzada.error().externo().tipo, TipoEslabon::no_autorizado);
  // El latido se firma y verifica como cualquier otro tipo.
  EXPECT_TRUE(verificar_bytes(7, c, pub, firmar_bytes(7, c, s)).ok());
  // Firma determinista.
  EXPECT_EQ(firmar_bytes(2, c, s), f2);
}

TEST(Firma, OrdenYTextosDeLosRechazos) {
  const auto s = semilla(2);
  const auto pub = publica_de_semilla(s);
  const auto c = cuerpo("x");
  const auto buena = firmar_bytes(1, c, s);
  std::vector<std::uint8_t> corta(31, 1), firma_corta(10, 0);
  // Un punto que no se descomprime: y = 2 no tiene x en la curva.
  std::array<std::uint8_t, 32> no_punto{2};
  ASSERT_FALSE(llave_valida(no_punto));
  // The spans only borrow the arrays declared above, which must outlive the table.
  struct Caso {
    std::span<const std::uint8_t> firmante;
    std::span<const std::uint8_t> firma;
    const char* texto;
    bool no_autorizado;
  };
  // One flipped bit keeps the length right, so this signature gets past the length checks and
  // fails only in the verification itself.
  auto otra = buena;
  otra[0] ^= 1;
  // The first two rows carry a bad key and a short signature at once, so the expected text also
  // proves the order: key length, key point, signature length, signature. Only the last failure
  // counts as no_autorizado; malformed input does not.
  const Caso casos[] = {
      {corta, firma_corta, "firmante: llave de largo inválido", false},
      {no_punto, firma_corta, "firmante: llave inválida", false},
      {pub, firma_corta, "firma de largo inválido", false},
      {pub, otra, "firma inválida", true},
  };
  for (const auto& caso : casos) {
    const auto r = verificar_bytes(1, c, caso.firmante, caso.firma);
    ASSERT_FALSE(r.ok()) << caso.texto;
    EXPECT_EQ(r.error().texto(), caso.texto);
    EXPECT_EQ(r.error().externo().tipo == TipoEslabon::no_autorizado, caso.no_autorizado) << caso.texto;
  }
}

// s + L (el orden del grupo) da el mismo punto en la ecuación, pero la forma
// estricta exige s canónico.
TEST(Firma, EseNoCanonicaEsFirmaInvalida) {
  const auto s = semilla(3);
  const auto pub = publica_de_semilla(s);
  const auto c = cuerpo("maleable");
  auto f = firmar_bytes(5, c, s);
  static const std::uint8_t L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                     0xa2, 0xde, 0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
  unsigned acarreo = 0;
  // Adds L to the second half of the signature, s, stored little-endian in bytes 32 to 63. Each
  // step keeps the low byte and carries the rest: 0xff + 0xed = 0x1ec stores 0xec and carries 1.
  // As s is below L, and L is just above 2^252, the sum stays below 2^254 and the last carry is 0.
  for (int i = 0; i < 32; ++i) {
    const unsigned v = f[32 + i] + L[i] + acarreo;
    f[32 + i] = static_cast<std::uint8_t>(v);
    acarreo = v >> 8;
  }
  ASSERT_EQ(acarreo, 0u);  // s + L cabe en 256 bits
  const auto r = verificar_bytes(5, c, pub, f);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "firma inválida");
}

TEST(Firma, LlavesDeOrdenPequenoSonValidasPeroNoVerifican) {
  // El neutro (orden 1) y el punto de orden 2: se descomprimen.
  std::array<std::uint8_t, 32> neutro{1};
  // Little-endian 0xec, 0xff..., 0x7f is 2^255 - 20, that is p - 1, so y = -1: the point of order
  // 2.
  std::array<std::uint8_t, 32> orden2{};
  orden2.fill(0xff);
  orden2[0] = 0xec;
  orden2[31] = 0x7f;
  for (const auto& k : {neutro, orden2}) {
    EXPECT_TRUE(llave_valida(k));
    EXPECT_TRUE(comprobar_llave(k).ok());
    // libsodium's check also refuses points of small order, while llave_valida accepts them. These
    // keys must therefore be turned down at verification, as an invalid signature and not as an
    // invalid key.
    ASSERT_EQ(crypto_core_ed25519_is_valid_point(k.data()), 0);  // por eso no se usa
    const Firma f{};
    const auto r = verificar_bytes(1, {}, k, f);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), "firma inválida");
  }
  EXPECT_TRUE(llave_valida(publica_de_semilla(semilla(9))));
}

TEST(Etiquetas, ListasYAlcances) {
  using V = std::vector<std::uint32_t>;
  EXPECT_TRUE(etiquetas_ordenadas(V{}));
  // Order is not required: an unsorted list passes and is left as it was. What fails is a repeated
  // label or more than 16.
  V desordenada{3, 1, 2};
  EXPECT_TRUE(etiquetas_ordenadas(desordenada));
  EXPECT_EQ(desordenada, (V{3, 1, 2}));
  V dieciseis, diecisiete;
  // Sixteen distinct values, 1 to 106; adding 1000 repeats none, so only the count can make the
  // longer list fail.
  for (std::uint32_t i = 0; i < 16; ++i) dieciseis.push_back(i * 7 + 1);
  diecisiete = dieciseis;
  diecisiete.push_back(1000);
  EXPECT_TRUE(etiquetas_ordenadas(dieciseis));
  EXPECT_FALSE(etiquetas_ordenadas(diecisiete));
  EXPECT_FALSE(etiquetas_ordenadas(V{5, 5}));

  struct Caso { V alcance, lista; bool cubre; };
  // An empty scope covers any list, but a limited scope does not cover an empty list. Otherwise
  // every label must be in scope: {1, 2} fails {2, 3} because of the 3.
  const Caso casos[] = {
      {{}, {}, true}, {{}, {9}, true}, {{1}, {}, false}, {{1, 2}, {2}, true}, {{1, 2}, {2, 3}, false},
  };
  for (const auto& c : casos) EXPECT_EQ(etiquetas_incluidas(c.alcance, c.lista), c.cubre);
}

// The margin is 300 s on both sides, limits included: an end of 1000 holds until 1300, and a start
// of 5000 from 4700. Near UINT64_MAX the sum must saturate: UINT64_MAX - 10 + 300 would wrap to
// 289 and make a current window look expired.
TEST(Tiempo, VentanaConMargenYSaturacion) {
  EXPECT_TRUE(dentro_de_vigencia(0, 1000, 1300));
  EXPECT_FALSE(dentro_de_vigencia(0, 1000, 1301));
  EXPECT_TRUE(dentro_de_vigencia(5000, 9000, 4700));
  EXPECT_FALSE(dentro_de_vigencia(5000, 9000, 4699));
  EXPECT_TRUE(dentro_de_vigencia(UINT64_MAX - 1, UINT64_MAX, UINT64_MAX));
  EXPECT_TRUE(dentro_de_vigencia(0, UINT64_MAX - 10, UINT64_MAX));
  EXPECT_GT(ahora_unix(), 1700000000u);
}

}  // namespace
}  // namespace tavro::identidad
