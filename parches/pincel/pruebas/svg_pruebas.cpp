#include <gtest/gtest.h>

#include <zlib.h>

#include <memory>

#include "vector/cache_svg.hpp"

namespace pincel {
namespace {

namespace d = telar::dibujo;

d::ManejadorSvg svg(std::uint64_t id, const std::string& texto) {
  return {id, {std::make_shared<const std::vector<std::uint8_t>>(texto.begin(), texto.end())}};
}

// Mitad de arriba roja, mitad de abajo azul.
const std::string kCuadrado16 =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
    R"(<rect x="0" y="0" width="16" height="8" fill="#ff0000"/><rect x="0" y="8" width="16" height="8" fill="#0000ff"/></svg>)";
// Primer cuarto rojo, el resto verde.
const std::string kApaisado20x10 =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)"
    R"(<rect x="0" y="0" width="5" height="10" fill="#ff0000"/><rect x="5" y="0" width="15" height="10" fill="#00ff00"/></svg>)";

constexpr std::uint32_t kRojo = 0xFFFF0000u, kAzul = 0xFF0000FFu, kVerde = 0xFF00FF00u;

bool todos(const RasterSvg& r, std::uint32_t p) {
  for (std::uint32_t q : r.pixeles)
    if (q != p) return false;
  return true;
}

TEST(Svg, AjusteAlLadoMasLargo) {
  CacheSvg cache;
  // 32 × 16 de un documento de 16 × 16: escalado por 2 a 32 × 32, se ve su
  // mitad de arriba.
  const RasterSvg* r = cache.dibujar_cacheado(svg(1, kCuadrado16), std::nullopt, 32, 16);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ancho, 32u);
  EXPECT_EQ(r->alto, 16u);
  EXPECT_TRUE(todos(*r, kRojo));
  // 16 × 32 de uno de 20 × 10: a 64 × 32, se ve su cuarto izquierdo.
  r = cache.dibujar_cacheado(svg(2, kApaisado20x10), std::nullopt, 16, 32);
  ASSERT_TRUE(r);
  EXPECT_TRUE(todos(*r, kRojo));
  // Al tamaño propio, entero.
  r = cache.dibujar_cacheado(svg(1, kCuadrado16), std::nullopt, 16, 16);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pixeles[0], kRojo);  // rojo opaco (FF, 00, 00, FF) queda como (00, 00, FF, FF)
  EXPECT_EQ(r->pixeles[15 * 16], kAzul);
  EXPECT_EQ(cache.dimensiones(svg(2, kApaisado20x10)), (std::pair<std::uint32_t, std::uint32_t>{20, 10}));
}

TEST(Svg, Tintes) {
  CacheSvg cache;
  const RasterSvg* a = cache.dibujar_cacheado(svg(1, kApaisado20x10), d::Color{1, 0, 0, 0.5f}, 20, 10);
  const RasterSvg* b = cache.dibujar_cacheado(svg(1, kApaisado20x10), d::Color{1, 0, 0, 1}, 20, 10);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);  // dos mapas…
  EXPECT_EQ(a->pixeles, b->pixeles);  // …con los mismos píxeles
  EXPECT_EQ(cache.rasters(), 2u);
  EXPECT_TRUE(todos(*a, kRojo));  // el tinte cubre el verde: solo queda el alfa dibujado
  const RasterSvg* sin = cache.dibujar_cacheado(svg(1, kApaisado20x10), std::nullopt, 20, 10);
  EXPECT_EQ(sin->pixeles[19], kVerde);
}

TEST(Svg, VidaDeLosMapasYArboles) {
  CacheSvg cache;
  auto icono = svg(1, kCuadrado16);
  ASSERT_TRUE(cache.dibujar_cacheado(icono, std::nullopt, 16, 16));
  ASSERT_TRUE(cache.dibujar_cacheado(icono, std::nullopt, 24, 24));
  cache.recortar();
  EXPECT_EQ(cache.rasters(), 2u);
  // El uso de 24 × 24 desaparece: tras la siguiente pasada ya no está.
  ASSERT_TRUE(cache.dibujar_cacheado(icono, std::nullopt, 16, 16));
  cache.recortar();
  EXPECT_EQ(cache.rasters(), 1u);
  // Un mapa encontrado no carga el árbol: sin cargas, el árbol se olvida.
  EXPECT_EQ(cache.arboles(), 0u);
  cache.recortar();
  EXPECT_EQ(cache.rasters(), 0u);
}

TEST(Svg, DocumentosQueNoSirven) {
  CacheSvg cache;
  struct Caso {
    const char* nombre;
    d::ManejadorSvg svg;
  };
  std::vector<Caso> casos = {
      {"ruta que no se puede leer", {1, {std::string("/no/existe/icono.svg")}}},
      {"no es SVG", svg(2, "esto no es un documento")},
      {"sin tamaño", svg(3, R"(<svg xmlns="http://www.w3.org/2000/svg"></svg>)")},
      {"bytes vacíos", svg(4, "")},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(cache.dimensiones(c.svg), (std::pair<std::uint32_t, std::uint32_t>{0, 0})) << c.nombre;
    EXPECT_EQ(cache.dibujar_cacheado(c.svg, std::nullopt, 16, 16), nullptr) << c.nombre;
  }
  EXPECT_EQ(cache.rasters(), 0u);
  EXPECT_EQ(cache.dibujar_cacheado(svg(5, kCuadrado16), std::nullopt, 1u << 29, 1), nullptr);
}

TEST(Svg, DesdeUnArchivo) {
  const std::string ruta = ::testing::TempDir() + "/pincel-icono.svg";
  {
    std::FILE* f = std::fopen(ruta.c_str(), "wb");
    std::fwrite(kCuadrado16.data(), 1, kCuadrado16.size(), f);
    std::fclose(f);
  }
  CacheSvg cache;
  EXPECT_EQ(cache.dimensiones({9, {ruta}}), (std::pair<std::uint32_t, std::uint32_t>{16, 16}));
  {
    std::FILE* f = std::fopen(ruta.c_str(), "wb");
    const unsigned char malo[] = {'<', 's', 'v', 'g', 0xFF, 0xFE};
    std::fwrite(malo, 1, sizeof malo, f);
    std::fclose(f);
  }
  EXPECT_EQ(cache.dimensiones({10, {ruta}}), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));  // no es UTF-8
  std::remove(ruta.c_str());
}

}  // namespace
}  // namespace pincel

namespace pincel {
namespace {

TEST(Svg, Comprimido) {
  // El documento de 16 × 16 comprimido con gzip, y el mismo gzip cortado.
  std::vector<std::uint8_t> gz(compressBound(kCuadrado16.size()) + 64);
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(kCuadrado16.data()));
  z.avail_in = static_cast<uInt>(kCuadrado16.size());
  z.next_out = gz.data();
  z.avail_out = static_cast<uInt>(gz.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  gz.resize(z.total_out);
  deflateEnd(&z);
  CacheSvg cache;
  EXPECT_EQ(cache.dimensiones({1, {std::make_shared<const std::vector<std::uint8_t>>(gz)}}),
            (std::pair<std::uint32_t, std::uint32_t>{16, 16}));
  gz.resize(gz.size() / 2);
  EXPECT_EQ(cache.dimensiones({2, {std::make_shared<const std::vector<std::uint8_t>>(gz)}}),
            (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
}

}  // namespace
}  // namespace pincel
