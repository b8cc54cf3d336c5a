// El icono propio y los fallos de su decodificación.
#include <gtest/gtest.h>
#include <png.h>

#include "panel/icono.hpp"

namespace panel {
namespace {

// Un PNG hecho aquí con el formato pedido (gris, RGB, RGBA; 8 o 16 bits).
std::vector<std::uint8_t> png_de(std::uint32_t formato, std::uint32_t lado) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = lado;
  img.height = lado;
  img.format = formato;
  // PNG_IMAGE_SIZE reads the format and both sides, so they must be set first: 4 by 4 in RGB takes
  // 48 bytes, and 128 in 16-bit RGBA.
  std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(img), 0x80);
  png_alloc_size_t largo = 0;
  // With a null buffer libpng only works out the size needed and leaves it in largo; the second
  // call writes, and largo then holds the bytes used.
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &largo, 0, px.data(), 0, nullptr));
  std::vector<std::uint8_t> r(largo);
  EXPECT_TRUE(png_image_write_to_memory(&img, r.data(), &largo, 0, px.data(), 0, nullptr));
  r.resize(largo);
  return r;
}

TEST(Icono, ElPropioEsRgbaDe256) {
  auto r = decodificar_icono(png_del_icono());
  ASSERT_TRUE(std::holds_alternative<ImagenIcono>(r)) << std::get<std::string>(r);
  const auto& i = std::get<ImagenIcono>(r);
  EXPECT_EQ(i.ancho, 256u);
  EXPECT_EQ(i.alto, 256u);
  ASSERT_EQ(i.rgba.size(), 256u * 256u * 4u);
  // La esquina es transparente y el centro del fondo, el verde de la paleta.
  EXPECT_EQ(i.rgba[3], 0);
  // Row 40, column 128, four bytes per pixel: (10240 + 128) * 4 = 41472.
  const std::size_t p = (40u * 256u + 128u) * 4u;
  EXPECT_EQ((std::vector<std::uint8_t>(i.rgba.begin() + p, i.rgba.begin() + p + 4)),
            (std::vector<std::uint8_t>{0x2F, 0x7A, 0x4E, 0xFF}));
  EXPECT_TRUE(std::holds_alternative<ImagenIcono>(comprobar_icono(i)));
}

TEST(Icono, Fallos) {
  struct Caso {
    const char* nombre;
    std::vector<std::uint8_t> bytes;
    std::string texto;  // vacío: cualquier texto del decodificador
  };
  std::vector<Caso> casos;
  // These four are valid PNGs, so they decode in full and are turned down only afterwards for
  // their colour type or depth; that text is the panel's own and can be compared exactly.
  casos.push_back({"RGB", png_de(PNG_FORMAT_RGB, 4), "se esperaba RGBA de 8 bits, no Rgb de Eight"});
  casos.push_back({"gris", png_de(PNG_FORMAT_GRAY, 4), "se esperaba RGBA de 8 bits, no Grayscale de Eight"});
  casos.push_back({"gris con alfa", png_de(PNG_FORMAT_GA, 4), "se esperaba RGBA de 8 bits, no GrayscaleAlpha de Eight"});
  casos.push_back({"RGBA de 16", png_de(PNG_FORMAT_LINEAR_RGB_ALPHA, 4), "se esperaba RGBA de 8 bits, no Rgba de Sixteen"});
  casos.push_back({"no es un PNG", {'h', 'o', 'l', 'a'}, ""});
  // A hundred bytes keep the 8-byte signature and the 25-byte IHDR chunk, so the data runs out
  // past the header.
  auto cortado = std::vector<std::uint8_t>(png_del_icono().begin(), png_del_icono().begin() + 100);
  casos.push_back({"cortado", cortado, ""});
  for (const auto& c : casos) {
    auto r = decodificar_icono(c.bytes);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.nombre;
    if (!c.texto.empty()) EXPECT_EQ(std::get<std::string>(r), c.texto) << c.nombre;
    else EXPECT_FALSE(std::get<std::string>(r).empty()) << c.nombre;
  }
  // A 2 by 2 image needs 16 bytes; 15 is one short.
  ImagenIcono mal{std::vector<std::uint8_t>(15), 2, 2};
  EXPECT_TRUE(std::holds_alternative<std::string>(comprobar_icono(mal)));
}

}  // namespace
}  // namespace panel
