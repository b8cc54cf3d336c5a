/*
 * Checks the merkle tree against a second, slower computation written here, which filters the
 * whole list by digit and derives each hash straight from the node context. The ids are
 * artificial, made from fixed fillers or a fixed sequence, so each run sees the same data. They
 * are sorted before they reach the tree, since its binary searches depend on that order. Other
 * cases cover prefix ranges, the depth limit and the leaf set built from declarations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "identidad/derivaciones.hpp"
#include "merkle/arbol.hpp"
#include "merkle/hojas.hpp"
#include "tavro/textos_fijos.hpp"

namespace tavro::merkle {
namespace {

// Un id cuyas primeras cifras son `cifras` y el resto `relleno`.
Id id_de(std::vector<std::uint8_t> cifras, std::uint8_t relleno = 0) {
  Id id;
  id.fill(relleno);
  for (std::size_t d = 0; d < cifras.size(); ++d) {
    // Each byte holds two digits, the even one in the high half, and the other half is kept. With
    // digits 3 and 5 over a filler of 0x21, the first byte goes from 0x21 to 0x31 and then to
    // 0x35.
    auto& b = id[d / 2];
    b = d % 2 == 0 ? static_cast<std::uint8_t>((cifras[d] << 4) | (b & 0x0f))
                   : static_cast<std::uint8_t>((b & 0xf0) | cifras[d]);
  }
  return id;
}

// Gives a list the shape the tree functions expect. The sort must come first, because unique only
// drops equal neighbours.
std::vector<Id> ordenados(std::vector<Id> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Ids variados: el byte i-ésimo de cada uno sale de un contador mezclado.
std::vector<Id> muchos(std::size_t n, std::uint8_t sal = 0) {
  std::vector<Id> v;
  std::uint64_t x = 0x1234567 + sal;
  for (std::size_t i = 0; i < n; ++i) {
    Id id;
    for (auto& b : id) {
      // The unsigned product wraps modulo 2^64, which is well defined. The top byte is taken
      // because the low bits of such a generator repeat with short periods.
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      b = static_cast<std::uint8_t>(x >> 56);
    }
    v.push_back(id);
  }
  return ordenados(v);
}

// Builds the node hash without going through hash_de_nodo, so a mistake there does not repeat
// itself in the expected value.
Id derivar_nodo(std::uint8_t clase, const std::vector<Id>& piezas) {
  auto h = identidad::Derivacion(textos::CONTEXTO_NODO_MERKLE);
  h.agregar_byte(clase);
  for (const auto& p : piezas) h.agregar(p);
  return h.terminar();
}

// Referencia ingenua: filtra por cifra recorriendo la lista entera.
Id nodo_ingenuo(const std::vector<Id>& ids, std::size_t d) {
  // The limits are written as plain numbers and not through the header's constants, so changing a
  // constant, and with it the hashes, makes these tests fail.
  if (ids.size() <= 32 || d >= 64) return derivar_nodo(0x00, ids);
  std::vector<Id> hijos;
  for (std::uint8_t i = 0; i < 16; ++i) {
    std::vector<Id> tanda;
    for (const auto& id : ids)
      if (cifra(id, d) == i) tanda.push_back(id);
    hijos.push_back(nodo_ingenuo(tanda, d + 1));
  }
  return derivar_nodo(0x01, hijos);
}

TEST(Merkle, RaicesDeConjuntosPequenosYDelLimiteDeLaHoja) {
  EXPECT_EQ(raiz({}), derivar_nodo(0x00, {}));
  EXPECT_EQ(hoja_vacia(), derivar_nodo(0x00, {}));

  const auto treinta_y_dos = muchos(32);
  ASSERT_EQ(treinta_y_dos.size(), 32u);
  EXPECT_EQ(raiz(treinta_y_dos), derivar_nodo(0x00, treinta_y_dos));

  // Con 33 el nodo es interno: 0x01 y los 16 hijos, casi todos hojas vacías.
  std::vector<Id> treinta_y_tres;
  // The 33 ids share the first digit 3. Numbers 0 and 16 also share the second digit, 0, and
  // differ only in their filler, so no id is lost as a repeat.
  for (std::uint8_t i = 0; i < 33; ++i) treinta_y_tres.push_back(id_de({3, static_cast<std::uint8_t>(i % 16)}, i));
  treinta_y_tres = ordenados(treinta_y_tres);
  ASSERT_EQ(treinta_y_tres.size(), 33u);
  std::vector<Id> esperados(16, derivar_nodo(0x00, {}));
  // Child 3 receives all 33 ids, still over the leaf limit, so it is an internal node too and
  // splits again by the second digit.
  esperados[3] = nodo_ingenuo(treinta_y_tres, 1);
  EXPECT_EQ(raiz(treinta_y_tres), derivar_nodo(0x01, esperados));
  const auto h = hijos(treinta_y_tres, 0);
  EXPECT_TRUE(std::equal(h.begin(), h.end(), esperados.begin()));
}

TEST(Merkle, CoincideConLaReferenciaIngenuaEnConjuntosDeVariasFormas) {
  struct Caso { const char* nombre; std::vector<Id> ids; };
  std::vector<Id> apinados;  // todos bajo la misma rama larga: baja muchos niveles
  // The ten shared digits keep the 40 ids together down to depth 10. There the eleventh digit
  // parts them into groups of 14, 13 and 13, which are leaves.
  for (std::uint8_t i = 0; i < 40; ++i) apinados.push_back(id_de({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, static_cast<std::uint8_t>(i % 3)}, i));
  const std::vector<Caso> casos = {
      {"33", muchos(33)}, {"200", muchos(200)}, {"1000", muchos(1000, 9)}, {"apiñados", ordenados(apinados)}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(raiz(c.ids), nodo_ingenuo(c.ids, 0));
  }
}

TEST(Merkle, ElOrdenDeLosIdsCuentaDentroDeUnaHoja) {
  const auto ids = muchos(5);
  auto revueltos = ids;
  std::reverse(revueltos.begin(), revueltos.end());
  // The hash takes the ids in the order given and does not sort them, so two members agree only if
  // both pass sorted lists.
  EXPECT_NE(hash_de_nodo(ids, 0), hash_de_nodo(revueltos, 0));
}

// Dos conjuntos que difieren en un id: las raíces difieren y, en cada nivel,
// solo el hijo del camino de ese id.
TEST(Merkle, UnaDiferenciaSoloCambiaLosHijosDeSuCamino) {
  const auto base = muchos(3000, 4);
  const Id extra = id_de({0xa, 0x5, 0xc, 0x1, 0x0, 0x9}, 0x33);
  auto con_extra = ordenados([&] { auto v = base; v.push_back(extra); return v; }());
  // Makes sure the extra id was not already in the base; otherwise both sets would be equal and
  // the test would prove nothing.
  ASSERT_EQ(con_extra.size(), base.size() + 1);
  EXPECT_NE(raiz(base), raiz(con_extra));

  std::vector<std::uint8_t> prefijo;
  for (;;) {
    const auto a = rango_de_prefijo(base, prefijo);
    const auto b = rango_de_prefijo(con_extra, prefijo);
    // The larger side decides. When it has 33 ids the other has 32 and would hash as a leaf, but
    // hijos splits by digit whatever the size, so the children can still be compared.
    if (b.size() <= MAX_IDS_HOJA) break;
    const auto ha = hijos(a, prefijo.size());
    const auto hb = hijos(b, prefijo.size());
    for (std::uint8_t i = 0; i < 16; ++i)
      EXPECT_EQ(ha[i] != hb[i], i == cifra(extra, prefijo.size())) << "cifra " << int(i) << " a la profundidad " << prefijo.size();
    prefijo.push_back(cifra(extra, prefijo.size()));
  }
  EXPECT_GE(prefijo.size(), 2u);  // con 3000 ids la hoja está al menos dos niveles abajo
}

TEST(Merkle, RangoDePrefijo) {
  std::vector<Id> v;
  for (int b = 0; b < 256; ++b) {
    v.push_back(id_de({static_cast<std::uint8_t>(b >> 4), static_cast<std::uint8_t>(b & 15)}, 1));
    // Two ids for each possible first byte make 512, told apart by their filler. The prefix 15
    // thus covers 16 first bytes and 32 ids, while 6, 9, 0, 1 also fixes the second byte and
    // leaves one.
    v.push_back(id_de({static_cast<std::uint8_t>(b >> 4), static_cast<std::uint8_t>(b & 15)}, 2));
  }
  v = ordenados(v);
  const auto cuenta_si = [&](auto pred) { return static_cast<std::size_t>(std::count_if(v.begin(), v.end(), pred)); };

  struct Caso { std::vector<std::uint8_t> prefijo; std::size_t esperados; bool (*cumple)(const Id&); };
  const std::vector<Caso> casos = {
      {{}, v.size(), [](const Id&) { return true; }},
      {{0, 0}, 2, [](const Id& id) { return id[0] == 0x00; }},
      {{15}, 32, [](const Id& id) { return id[0] >= 0xf0; }},
      {{6, 9, 0, 1}, 1, [](const Id& id) { return id[0] == 0x69 && id[1] == 0x01; }},
      {{6, 9, 0, 3}, 0, [](const Id&) { return false; }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(::testing::PrintToString(c.prefijo));
    const auto r = rango_de_prefijo(v, c.prefijo);
    EXPECT_EQ(r.size(), c.esperados);
    EXPECT_EQ(r.size(), cuenta_si(c.cumple));
    for (const auto& id : r) EXPECT_TRUE(c.cumple(id));
  }

  // Las 64 cifras de un id lo señalan a él solo; 65 no señalan nada.
  std::vector<std::uint8_t> entero;
  for (std::size_t d = 0; d < 64; ++d) entero.push_back(cifra(v[100], d));
  const auto uno = rango_de_prefijo(v, entero);
  ASSERT_EQ(uno.size(), 1u);
  EXPECT_EQ(uno[0], v[100]);
  // An id has no digit 64, so a prefix this long must be turned down before any digit is compared.
  entero.push_back(0);
  EXPECT_TRUE(rango_de_prefijo(v, entero).empty());
  EXPECT_TRUE(rango_de_prefijo({}, std::vector<std::uint8_t>{3}).empty());
}

TEST(Merkle, ALaProfundidad64TodoEsHoja) {
  const std::vector<Id> uno = {id_de({1, 2, 3})};
  EXPECT_EQ(hash_de_nodo(uno, 64), derivar_nodo(0x00, uno));
  const auto h = hijos({}, 64);
  for (const auto& x : h) EXPECT_EQ(x, hoja_vacia());
}

TEST(Merkle, LasHojasDeUnConjuntoVanOrdenadasYSinRepetidos) {
  proto::Firmado a, b;
  a.tipo = 2;
  a.cuerpo = {1, 2, 3};
  b.tipo = 5;
  b.cuerpo = {9};
  // The declaration b is passed twice and ahead of a, so one call exercises both the removal of
  // repeats and the sorting.
  const auto h = Hojas::de(std::vector<const proto::Firmado*>{&b, &a, &b});
  ASSERT_EQ(h.hojas.size(), 2u);
  EXPECT_LT(h.hojas[0], h.hojas[1]);
  EXPECT_EQ(h.por_hash.at(identidad::hash_de_declaracion(a)), a);
  EXPECT_EQ(h.raiz(), derivar_nodo(0x00, h.hojas));
}

}  // namespace
}  // namespace tavro::merkle
