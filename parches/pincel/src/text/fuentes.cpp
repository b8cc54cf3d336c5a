/*
 * Turns a font's glyph into a bitmap with FreeType, as a coverage mask or a straight-alpha colour
 * image. Open faces are kept and shared between calls, so rasterizar sets size and transform again
 * before it loads a glyph; FreeType applies both during loading, which fixes the order of the
 * steps.
 */
#include "text/fuentes.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>

#include "lib/fallo.hpp"

namespace pincel {

FuentesFreeType::FuentesFreeType() {
  if (FT_Init_FreeType(&biblioteca_) != 0) fallo_interno("Create glyph rasterizer");
}

FuentesFreeType::~FuentesFreeType() {
  // Faces go before the library: FT_Done_FreeType also destroys faces still open, so closing them
  // later would touch freed memory.
  for (auto& [id, c] : caras_)
    if (c) FT_Done_Face(c);
  FT_Done_FreeType(biblioteca_);
}

FT_Face FuentesFreeType::cara(MotorTexto& motor, IdFuente fuente) {
  auto it = caras_.find(fuente);
  if (it != caras_.end()) return it->second;
  FT_Face c = nullptr;
  if (auto datos = motor.datos_fuente(fuente)) {
    // FreeType reads this buffer in place, so the font bytes have to remain valid until the face
    // is closed.
    if (FT_New_Memory_Face(biblioteca_, datos->bytes.data(), static_cast<FT_Long>(datos->bytes.size()),
                           static_cast<FT_Long>(datos->indice_cara), &c) != 0)
      c = nullptr;
  }
  caras_.emplace(fuente, c);
  return c;
}

std::optional<ImagenGlifo> FuentesFreeType::rasterizar(MotorTexto& motor, IdFuente fuente, std::uint16_t glifo,
                                                       float tamano, float desfase_x, std::uint32_t banderas) {
  FT_Face c = cara(motor, fuente);
  if (!c || !(tamano > 0) || tamano > 4096) return std::nullopt;
  // Sizes are in 1/64 units, and at 72 dpi a point is a pixel: 16.5 becomes 1056.
  const FT_F26Dot6 t = static_cast<FT_F26Dot6>(std::lround(tamano * 64));
  if (FT_IS_SCALABLE(c)) {
    if (FT_Set_Char_Size(c, 0, t, 72, 72) != 0) return std::nullopt;
  } else if (c->num_fixed_sizes > 0) {
    // Fuentes de mapas (emojis en color): el tamaño fijo más cercano.
    if (FT_Select_Size(c, 0) != 0) return std::nullopt;
  }
  // In 16.16 fixed point the slant adds a fifth of y to x: a point 10 pixels above the baseline
  // moves 2 to the right. The transform stays on the face, so nullptr has to clear an earlier
  // slant.
  FT_Matrix cursiva{0x10000, 0x10000 / 5, 0, 0x10000};
  FT_Vector delta{static_cast<FT_Pos>(std::lround(desfase_x * 64)), 0};
  FT_Set_Transform(c, (banderas & kCursivaSintetica) ? &cursiva : nullptr, &delta);
  // Sugerencias ligeras (solo verticales): el glifo sigue su posición de
  // cuarto de píxel en horizontal.
  if (FT_Load_Glyph(c, glifo, FT_LOAD_TARGET_LIGHT | FT_LOAD_COLOR) != 0) return std::nullopt;
  // Widens the outline horizontally by 1/24 of the size, one pixel at size 24.
  if ((banderas & kNegritaSintetica) && c->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
    FT_Outline_EmboldenXY(&c->glyph->outline, t / 24, 0);
  if (FT_Render_Glyph(c->glyph, FT_RENDER_MODE_LIGHT) != 0) return std::nullopt;
  const FT_Bitmap& b = c->glyph->bitmap;
  ImagenGlifo img;
  img.izquierda = c->glyph->bitmap_left;
  img.arriba = c->glyph->bitmap_top;
  img.ancho = b.width;
  img.alto = b.rows;
  const std::size_t n = std::size_t{b.width} * b.rows;
  if (n == 0) return img;
  switch (b.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
      img.bytes.resize(n);
      for (unsigned y = 0; y < b.rows; ++y) std::memcpy(&img.bytes[y * b.width], b.buffer + y * b.pitch, b.width);
      break;
    case FT_PIXEL_MODE_MONO:
      img.bytes.resize(n);
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
      for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < b.width; ++x)
          img.bytes[y * b.width + x] = (b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
      break;
    case FT_PIXEL_MODE_BGRA:
      // FreeType da azul, verde, rojo, alfa premultiplicados; aquí se pasa a
      // r, g, b, a rectos como las demás imágenes en color.
      img.tipo = TipoImagenGlifo::Color;
      img.bytes.resize(n * 4);
      for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < b.width; ++x) {
          const unsigned char* p = b.buffer + y * b.pitch + x * 4;
          std::uint8_t* q = &img.bytes[(y * b.width + x) * 4];
          const unsigned a = p[3];
          // Divides the alpha back out with rounding: v 64 and alpha 128 give (16320 + 64) / 128 =
          // 128. Alpha 0 gives 0 without dividing.
          auto recto = [a](unsigned v) { return static_cast<std::uint8_t>(a ? std::min(255u, (v * 255 + a / 2) / a) : 0); };
          q[0] = recto(p[2]);
          q[1] = recto(p[1]);
          q[2] = recto(p[0]);
          q[3] = static_cast<std::uint8_t>(a);
        }
      break;
    default:
      // bytes stays empty although the size is set; this type keeps rasterizar_glifo from reading
      // it.
      img.tipo = TipoImagenGlifo::MascaraSubpixel;
      break;
  }
  return img;
}

}  // namespace pincel
