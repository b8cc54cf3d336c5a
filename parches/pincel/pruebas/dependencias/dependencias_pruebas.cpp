// Las bibliotecas del panel hacen lo que el pintor y el kit esperan de
// ellas, con las mismas pruebas en Linux (paquetes de Debian) y en Windows
// bajo Wine (las estáticas de la compilación cruzada, con los datos de ICU
// recortados): si a la compilación cruzada le falta algo (las reglas de
// corte, un diccionario, el PNG de FreeType), se ve aquí.

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <png.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nanosvg.h"
#include "nanosvgrast.h"

#if TAVRO_CON_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

// La letra fija de las pruebas (fonts-dejavu-core).
constexpr const char* kLetra = TAVRO_LETRA_PRUEBA;

// Opens FreeType and the test font for the length of a test. Either step may fail without a
// message, which leaves cara null, so a test asserts on cara before using it.
struct Cara {
  FT_Library biblioteca = nullptr;
  FT_Face cara = nullptr;
  Cara() {
    if (FT_Init_FreeType(&biblioteca) != 0) return;
    if (FT_New_Face(biblioteca, kLetra, 0, &cara) != 0) cara = nullptr;
  }
  ~Cara() {
    // The face goes before its library: FT_Done_FreeType also frees the faces still open, and
    // releasing one after that would touch freed memory.
    if (cara != nullptr) FT_Done_Face(cara);
    if (biblioteca != nullptr) FT_Done_FreeType(biblioteca);
  }
};

TEST(DependenciasPanel, FreeTypeRasterizaUnGlifo) {
  Cara c;
  ASSERT_NE(c.cara, nullptr) << kLetra;
  EXPECT_STREQ(c.cara->family_name, "DejaVu Sans");
  // A width of 0 means "same as the height", so the glyph is scaled to 16 × 16 pixels per em.
  ASSERT_EQ(FT_Set_Pixel_Sizes(c.cara, 0, 16), 0);
  // FT_LOAD_RENDER also rasterizes the outline, into the bitmap of the face's glyph slot. That
  // bitmap belongs to the face and lasts until the next glyph is loaded.
  ASSERT_EQ(FT_Load_Char(c.cara, 'A', FT_LOAD_RENDER), 0);
  const FT_Bitmap& mapa = c.cara->glyph->bitmap;
  EXPECT_EQ(mapa.pixel_mode, FT_PIXEL_MODE_GRAY);
  ASSERT_GT(mapa.width, 4u);
  ASSERT_GT(mapa.rows, 8u);
  int llenos = 0;
  for (unsigned y = 0; y < mapa.rows; ++y) {
    // Rows are stepped by pitch, not by width, because FreeType may pad them. The comparison adds
    // 1 for a pixel more than half covered and 0 otherwise.
    for (unsigned x = 0; x < mapa.width; ++x) llenos += mapa.buffer[y * mapa.pitch + x] > 128;
  }
  EXPECT_GT(llenos, 10);
}

TEST(DependenciasPanel, HarfBuzzDaGlifosYAjustaParejas) {
  Cara c;
  ASSERT_NE(c.cara, nullptr) << kLetra;
  // Sizes are in 1/64 of a point; at 72 dpi a point is a pixel, so 16 * 64 gives 16 pixels.
  ASSERT_EQ(FT_Set_Char_Size(c.cara, 0, 16 * 64, 72, 72), 0);
  // The HarfBuzz font takes its own reference to the face, so the face stays alive until both have
  // let go of it.
  hb_font_t* letra = hb_ft_font_create_referenced(c.cara);
  // Shapes a text and returns its total advance, in 1/64 of a pixel. The glyph list is appended
  // to, not cleared, and may be null when just the width matters.
  auto avance = [&](const char* texto, std::vector<hb_codepoint_t>* glifos) {
    hb_buffer_t* b = hb_buffer_create();
    hb_buffer_add_utf8(b, texto, -1, 0, -1);
    // Shaping needs a direction and a script; they are deduced here from the text already in the
    // buffer, so the text has to be added first.
    hb_buffer_guess_segment_properties(b);
    hb_shape(letra, b, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(b, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(b, &n);
    hb_position_t total = 0;
    for (unsigned i = 0; i < n; ++i) {
      total += pos[i].x_advance;
      // After hb_shape the codepoint field holds the glyph index of the font, no longer the
      // Unicode character.
      if (glifos != nullptr) glifos->push_back(info[i].codepoint);
    }
    hb_buffer_destroy(b);
    return total;
  };
  std::vector<hb_codepoint_t> glifos;
  EXPECT_GT(avance("Tavro", &glifos), 0);
  ASSERT_EQ(glifos.size(), 5u);
  const char* letras = "Tavro";
  // Without ligatures there is one glyph per letter, in reading order, and it must be the one the
  // font's own character map gives. Kerning moves glyphs but does not change their indices.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(glifos[i], FT_Get_Char_Index(c.cara, letras[i])) << i;
  // La tabla GPOS de la letra acerca la A y la V: HarfBuzz la aplica.
  EXPECT_LT(avance("AV", nullptr), avance("A", nullptr) + avance("V", nullptr));
  hb_font_destroy(letra);
}

// Los límites de un corte de ICU sobre un texto UTF-8.
std::vector<int32_t> limites(UBreakIteratorType tipo, const char* idioma, const char* utf8) {
  // The text is converted to UTF-16 first, so the limits returned count 16-bit units, not UTF-8
  // bytes. The buffer holds 256 units; a longer text makes the conversion report an error and the
  // expectation below fails.
  UErrorCode e = U_ZERO_ERROR;
  std::u16string texto(256, u'\0');
  int32_t largo = 0;
  u_strFromUTF8(reinterpret_cast<UChar*>(texto.data()), static_cast<int32_t>(texto.size()), &largo, utf8,
                -1, &e);
  EXPECT_TRUE(U_SUCCESS(e)) << u_errorName(e);
  // ICU calls do nothing when the error code already holds a failure, so a bad conversion ends
  // here with a null iterator. Falling back to the root locale is just a warning, which U_SUCCESS
  // accepts.
  UBreakIterator* it = ubrk_open(tipo, idioma, reinterpret_cast<const UChar*>(texto.data()), largo, &e);
  EXPECT_TRUE(U_SUCCESS(e)) << idioma << ": " << u_errorName(e);
  std::vector<int32_t> r;
  if (it == nullptr) return r;
  // Both ends are part of the result: ubrk_first gives 0 and the last ubrk_next before UBRK_DONE
  // gives the length.
  for (int32_t p = ubrk_first(it); p != UBRK_DONE; p = ubrk_next(it)) r.push_back(p);
  ubrk_close(it);
  return r;
}

TEST(DependenciasPanel, IcuCortaLineasGrafemasYPalabras) {
  struct Caso {
    const char* nombre;
    UBreakIteratorType tipo;
    const char* idioma;
    const char* texto;
    std::vector<int32_t> esperado;
  };
  // The numbers are UTF-16 positions. The Thai text has no spaces, and its ten characters split 6
  // + 4 only with the dictionary. The accented e takes two units, so its grapheme ends at 2. The
  // emoji and its modifier are two surrogate pairs, hence 4. In "hola, mundo" the comma and the
  // space are pieces of their own: 4, 5, 6, 11.
  const Caso casos[] = {
      {"líneas", UBRK_LINE, "es", "hola mundo", {0, 5, 10}},
      // Un idioma cuyas variantes propias no están en los datos recortados:
      // usa las reglas de la raíz.
      {"líneas en japonés", UBRK_LINE, "ja", "hola mundo", {0, 5, 10}},
      {"líneas en tailandés, con su diccionario", UBRK_LINE, "th",
       "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5"
       "\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A",
       {0, 6, 10}},
      {"grafemas", UBRK_CHARACTER, "", "e\xCC\x81" "a", {0, 2, 3}},
      {"grafemas de un emoji con modificador", UBRK_CHARACTER, "",
       "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", {0, 4, 5}},
      {"palabras", UBRK_WORD, "es", "hola, mundo", {0, 4, 5, 6, 11}},
  };
  for (const Caso& c : casos) EXPECT_EQ(limites(c.tipo, c.idioma, c.texto), c.esperado) << c.nombre;
}

TEST(DependenciasPanel, IcuOrdenaTextoBidireccional) {
  // "abc " y tres letras hebreas: dos tramos, el segundo de derecha a izquierda.
  const char16_t texto[] = u"abc \u05D0\u05D1\u05D2";
  UErrorCode e = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_open();
  // The 7 leaves out the terminating null. The base direction comes from the first strong
  // character, here the a, so the paragraph has level 0; left to right is the fallback when there
  // is none.
  ubidi_setPara(bidi, reinterpret_cast<const UChar*>(texto), 7, UBIDI_DEFAULT_LTR, nullptr, &e);
  ASSERT_TRUE(U_SUCCESS(e)) << u_errorName(e);
  EXPECT_EQ(ubidi_getDirection(bidi), UBIDI_MIXED);
  EXPECT_EQ(ubidi_countRuns(bidi, &e), 2);
  EXPECT_EQ(ubidi_getLevelAt(bidi, 0), 0);
  // Index 5 is the second Hebrew letter; odd levels run right to left. The space at index 3 stays
  // in the first run, which is why there are two runs and not three.
  EXPECT_EQ(ubidi_getLevelAt(bidi, 5), 1);
  ubidi_close(bidi);
}

TEST(DependenciasPanel, LibpngEscribeYLeeEnMemoria) {
  // Alpha is not premultiplied: the third pixel is fully transparent yet keeps its blue of 255,
  // which must survive the round trip.
  const std::uint8_t pixeles[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};
  png_image escritura{};
  escritura.version = PNG_IMAGE_VERSION;
  escritura.width = 2;
  escritura.height = 2;
  escritura.format = PNG_FORMAT_RGBA;
  png_alloc_size_t tam = 0;
  // With a null buffer libpng just computes the size and leaves it in tam; the second call does
  // the writing. The row stride of 0 means rows packed without gaps.
  ASSERT_TRUE(png_image_write_to_memory(&escritura, nullptr, &tam, 0, pixeles, 0, nullptr));
  std::vector<std::uint8_t> archivo(tam);
  ASSERT_TRUE(png_image_write_to_memory(&escritura, archivo.data(), &tam, 0, pixeles, 0, nullptr));
  ASSERT_EQ(std::memcmp(archivo.data(), "\x89PNG", 4), 0);

  png_image lectura{};
  lectura.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&lectura, archivo.data(), tam));
  // The format is set between the two read calls, because the first one fills it in with that of
  // the file and the second converts to whatever it says.
  lectura.format = PNG_FORMAT_RGBA;
  std::uint8_t leidos[sizeof pixeles] = {};
  ASSERT_TRUE(png_image_finish_read(&lectura, nullptr, leidos, 0, nullptr));
  EXPECT_EQ(std::memcmp(leidos, pixeles, sizeof pixeles), 0);
}

TEST(DependenciasPanel, NanosvgLeeYRasteriza) {
  // nsvgParse writes into the text while it parses, so it gets a mutable string instead of a
  // literal.
  std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
      "<rect x='0' y='0' width='8' height='16' fill='#ff0000'/></svg>";
  NSVGimage* imagen = nsvgParse(svg.data(), "px", 96);
  ASSERT_NE(imagen, nullptr);
  EXPECT_EQ(imagen->width, 16);
  ASSERT_NE(imagen->shapes, nullptr);
  NSVGrasterizer* r = nsvgCreateRasterizer();
  // A doble escala, 32 × 32: la mitad izquierda roja, la derecha vacía.
  std::vector<std::uint8_t> rgba(32 * 32 * 4, 0);
  nsvgRasterize(r, imagen, 0, 0, 2, rgba.data(), 32, 32, 32 * 4);
  // Row 10, columns 4 and 24. At scale 2 the 8-unit rectangle ends at column 16, so one sample is
  // well inside it and the other well outside, away from the smoothed edge.
  const std::uint8_t* izquierda = &rgba[(10 * 32 + 4) * 4];
  const std::uint8_t* derecha = &rgba[(10 * 32 + 24) * 4];
  EXPECT_EQ(izquierda[0], 255);
  EXPECT_EQ(izquierda[1], 0);
  EXPECT_EQ(izquierda[3], 255);
  EXPECT_EQ(derecha[3], 0);
  nsvgDeleteRasterizer(r);
  nsvgDelete(imagen);

  std::string roto = "<svg";
  NSVGimage* nada = nsvgParse(roto.data(), "px", 96);
  // For a truncated document either answer will do, a null image or one without shapes; what
  // matters is that parsing ends and yields nothing to draw.
  if (nada != nullptr) {
    EXPECT_EQ(nada->shapes, nullptr);
    nsvgDelete(nada);
  }
}

TEST(DependenciasPanel, CairoEscribeAzulVerdeRojoAlfaPremultiplicados) {
  // Four pixels of 4 bytes make the stride of 16 passed below. Cairo draws straight into this
  // array, which has to outlive the surface.
  std::uint32_t pixeles[4 * 4] = {};
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixeles),
                                                           CAIRO_FORMAT_ARGB32, 4, 4, 16);
  cairo_t* cr = cairo_create(s);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 1.0, 0.5, 0.0, 0.5);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  // En memoria: azul, verde, rojo, alfa, con el color multiplicado por alfa.
  const auto* b = reinterpret_cast<const std::uint8_t*>(pixeles);
  EXPECT_EQ(b[0], 0x00);
  // Green is 0.5 × 0.5 = 0.25, about 0x40; red is 1 × 0.5, about 0x80. The margin of 1 leaves room
  // for rounding.
  EXPECT_NEAR(b[1], 0x40, 1);
  EXPECT_NEAR(b[2], 0x80, 1);
  EXPECT_NEAR(b[3], 0x80, 1);
}

#if TAVRO_CON_FONTCONFIG
TEST(DependenciasPanel, FontconfigEncuentraLaSansDelSistema) {
  ASSERT_TRUE(FcInit());
  FcPattern* patron = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  // FcFontMatch expects a pattern that has been through both substitutions, first the configured
  // rules and then the defaults for whatever is still unset.
  FcConfigSubstitute(nullptr, patron, FcMatchPattern);
  FcDefaultSubstitute(patron);
  FcResult r = FcResultNoMatch;
  FcPattern* hallada = FcFontMatch(nullptr, patron, &r);
  ASSERT_NE(hallada, nullptr);
  FcChar8* archivo = nullptr;
  // The path is not copied: it belongs to hallada, so it is not freed here and the pattern is
  // destroyed only after FreeType has opened the file.
  ASSERT_EQ(FcPatternGetString(hallada, FC_FILE, 0, &archivo), FcResultMatch);
  FT_Library ft = nullptr;
  FT_Face cara = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  EXPECT_EQ(FT_New_Face(ft, reinterpret_cast<const char*>(archivo), 0, &cara), 0) << archivo;
  if (cara != nullptr) FT_Done_Face(cara);
  FT_Done_FreeType(ft);
  FcPatternDestroy(hallada);
  FcPatternDestroy(patron);
  // Suelta la configuración y los cachés que FcInit dejó cargados.
  FcFini();
}
#endif

}  // namespace
