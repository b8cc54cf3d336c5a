// El icono de la ventana desde un PNG: los píxeles RGBA tal cual, y nada
// para lo que no es un PNG o es demasiado grande.
#include <gtest/gtest.h>
#include <png.h>

#include "telar/ventana.hpp"

namespace telar {
namespace {

std::vector<std::uint8_t> png_de(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.format = PNG_FORMAT_RGBA;
  img.width = w;
  img.height = h;
  png_alloc_size_t tam = 0;
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &tam, 0, rgba.data(), 0, nullptr));
  std::vector<std::uint8_t> r(tam);
  EXPECT_TRUE(png_image_write_to_memory(&img, r.data(), &tam, 0, rgba.data(), 0, nullptr));
  r.resize(tam);
  return r;
}

TEST(IconoVentana, DePng) {
  // 2 × 2: rojo opaco, verde a medias, azul transparente y blanco.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
  auto ic = icono_de_png(png_de(2, 2, rgba));
  ASSERT_TRUE(ic);
  EXPECT_EQ(ic->ancho, 2u);
  EXPECT_EQ(ic->alto, 2u);
  EXPECT_EQ(ic->rgba, rgba) << "sin premultiplicar, filas de arriba abajo";

  const std::vector<std::uint8_t> basura = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(icono_de_png(basura));
  EXPECT_FALSE(icono_de_png({}));
  auto png = png_de(2, 2, rgba);
  png.resize(png.size() / 2);
  EXPECT_FALSE(icono_de_png(png)) << "cortado";
  EXPECT_FALSE(icono_de_png(png_de(1025, 1, std::vector<std::uint8_t>(1025 * 4, 7)))) << "más de 1024 de ancho";
}

}  // namespace
}  // namespace telar
