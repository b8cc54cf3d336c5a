/*
 * Turns a text key into a laid-out paragraph: positioned glyphs for drawing, and clusters that tie
 * each stretch of x to a byte range of the text. The text is cut at line feeds; each piece goes to
 * UTF-16, gets its bidi levels from ICU, is divided into runs of one direction and one face, is
 * shaped by HarfBuzz, broken into lines and put in visual order, and alignment comes last, once
 * the widest line is known. Faces live in a list that only grows, and a face's index is its
 * identity in glyphs, font ids and lookup tables. Loading a font empties the tables of choices,
 * because a new face may win. Layout and loading take the engine's lock themselves, while the
 * renderer's cache works with it already held.
 */
#include "telar/texto/motor.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_map>

#include "telar/registro.hpp"
#include "texto/utf16.hpp"

namespace telar::escritura {

namespace d = telar::dibujo;

namespace {

// A plain record that frees nothing by itself: Impl's destructor releases the HarfBuzz objects.
// Those read the font straight from bytes, which must therefore live at least as long; the faces
// of a loaded collection share one buffer.
struct Cara {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::uint32_t indice = 0;
  std::string familia;
  std::uint16_t peso = 400;
  bool cursiva = false;
  hb_face_t* hb_cara = nullptr;
  hb_font_t* hb_fuente = nullptr;
  float upem = 1000;
  float ascenso = 0, descenso = 0;  // en unidades de la fuente, ambos positivos
};

// La parte modelada de un tramo: un glifo con su racimo (unidad UTF-16).
struct GlifoModelado {
  // Index into Impl::caras.
  std::uint32_t cara = 0;
  std::uint32_t id = 0;
  std::uint32_t racimo = 0;
  float avance = 0, dx = 0, dy = 0;  // lógicos
};

// A half-open range with a single direction and a single face, which is what one HarfBuzz call can
// shape. glifos stays empty until modelar fills it.
struct Tramo {
  std::size_t inicio = 0, fin = 0;  // unidades UTF-16
  bool rtl = false;
  std::uint32_t cara = 0;
  std::vector<GlifoModelado> glifos;  // en el orden de HarfBuzz (visual)
};

// Characters that must be shaped together with the one before: combining marks, joiners, variation
// selectors and emoji skin tones. If a thumbs-up and its skin tone landed in different faces, they
// would be shaped apart and drawn as two glyphs.
bool es_marca_o_union(UChar32 c) {
  const int8_t cat = u_charType(c);
  return cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK || cat == U_COMBINING_SPACING_MARK || c == 0x200D ||
         c == 0x200C || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
         (c >= 0x1F3FB && c <= 0x1F3FF);
}

// Size is left out because the choice of face does not depend on it, so all sizes of a font share
// one entry.
struct ClaveCadena {
  std::string familia;
  std::uint16_t peso;
  std::uint8_t estilo;
  auto operator<=>(const ClaveCadena&) const = default;
};

// An empty file gives an empty vector, not nullopt; it is FreeType that turns it down later.
std::optional<std::vector<std::uint8_t>> leer_archivo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  if (!f) return std::nullopt;
  std::vector<std::uint8_t> v{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  if (f.bad()) return std::nullopt;
  return v;
}

}  // namespace

struct Motor::Impl {
  std::unique_ptr<FuentesSistema> sistema;
  FT_Library ft = nullptr;
  // Nothing is erased or reordered here, since indices are kept in the tables below and in glyphs
  // already handed out.
  std::vector<Cara> caras;
  // An empty value records a file that could not be loaded, so it is read and reported once rather
  // than at each request.
  std::map<std::pair<std::string, std::uint32_t>, std::optional<std::uint32_t>> por_ruta;
  std::map<ClaveCadena, std::vector<std::uint32_t>> cadenas;  // caras de una fuente, la principal primero
  // An empty value means that no face was found for that character, which spares asking the system
  // again.
  std::map<std::pair<ClaveCadena, char32_t>, std::optional<std::uint32_t>> respaldos;

  // Los iteradores de saltos de ICU se abren una vez y se reusan con cada
  // párrafo: abrir uno carga y prepara sus reglas, y eso costaba más que
  // maquetar el párrafo entero (se notaba al llegar miles de líneas nuevas).
  UBreakIterator* saltos_de_linea = nullptr;
  UBreakIterator* grafemas = nullptr;
  UBreakIterator* iterador(UBreakIteratorType tipo, const UChar* texto, std::int32_t n) {
    // Two slots: line breaks have their own, and any other type shares the grapheme one.
    UBreakIterator*& bi = tipo == UBRK_LINE ? saltos_de_linea : grafemas;
    UErrorCode err = U_ZERO_ERROR;
    if (!bi) {
      bi = ubrk_open(tipo, "", nullptr, 0, &err);
      if (U_FAILURE(err)) {
        bi = nullptr;
        return nullptr;
      }
    }
    err = U_ZERO_ERROR;
    // The iterator keeps a pointer to the text instead of copying it, and the paragraph's buffer
    // dies with its layout. Each use must therefore come through here to set the text again.
    ubrk_setText(bi, texto, n, &err);
    return U_SUCCESS(err) ? bi : nullptr;
  }

  // The HarfBuzz objects go first, in the body, because the font bytes they read are freed
  // afterwards, when the members are destroyed.
  ~Impl() {
    if (saltos_de_linea) ubrk_close(saltos_de_linea);
    if (grafemas) ubrk_close(grafemas);
    for (auto& c : caras) {
      hb_font_destroy(c.hb_fuente);
      hb_face_destroy(c.hb_cara);
    }
    if (ft) FT_Done_FreeType(ft);
  }

  // Añade una cara de unos bytes; FreeType tiene que poder abrirla (es quien
  // rasteriza sus glifos). Devuelve su índice.
  std::optional<std::uint32_t> agregar(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::uint32_t indice,
                                       const std::string& origen) {
    // FreeType also reads from the buffer without copying it, but this face is only open for long
    // enough to check the font and take its metrics. Without a library the error is set to 1, so
    // the font is rejected by the same path.
    FT_Face f = nullptr;
    FT_Error e = ft ? FT_New_Memory_Face(ft, bytes->data(), static_cast<FT_Long>(bytes->size()),
                                         static_cast<FT_Long>(indice), &f)
                    : 1;
    if (e != 0 || !f) {
      registrar("fuente dañada, se omite: " + origen + " (FreeType " + std::to_string(e) + ")");
      return std::nullopt;
    }
    Cara c;
    c.bytes = std::move(bytes);
    c.indice = indice;
    c.familia = f->family_name ? f->family_name : "";
    c.cursiva = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    c.peso = (f->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
        os2 && os2->usWeightClass >= 100 && os2->usWeightClass <= 1000)
      c.peso = os2->usWeightClass;
    c.upem = f->units_per_EM > 0 ? f->units_per_EM : 1000;
    c.ascenso = static_cast<float>(f->ascender);
    // FreeType gives the descender as negative below the baseline; the sign is turned so that both
    // measures are positive.
    c.descenso = static_cast<float>(-f->descender);
    if (!FT_IS_SCALABLE(f) && f->num_fixed_sizes > 0) {
      // Fuentes de mapas (emojis): la métrica del tamaño fijo.
      c.upem = static_cast<float>(f->available_sizes[0].y_ppem) / 64.0f;
      if (c.upem <= 0) c.upem = 1;
      c.ascenso = c.upem * 0.8f;
      c.descenso = c.upem * 0.2f;
    }
    FT_Done_Face(f);
    // The blob borrows the bytes, which c.bytes keeps alive. Destroying it below only drops this
    // reference, as the HarfBuzz face holds its own.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(c.bytes->data()),
                                     static_cast<unsigned>(c.bytes->size()), HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    c.hb_cara = hb_face_create(blob, indice);
    hb_blob_destroy(blob);
    c.hb_fuente = hb_font_create(c.hb_cara);
    caras.push_back(std::move(c));
    return static_cast<std::uint32_t>(caras.size() - 1);
  }

  std::optional<std::uint32_t> de_sistema(const CaraSistema& c) {
    // The file's path and the face index together form the key, because one collection file can
    // supply several faces.
    auto clave = std::make_pair(c.ruta, c.indice);
    auto it = por_ruta.find(clave);
    if (it != por_ruta.end()) return it->second;
    std::optional<std::uint32_t> r;
    if (auto bytes = leer_archivo(c.ruta))
      r = agregar(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), c.indice, c.ruta);
    else
      registrar("no se puede leer la fuente, se omite: " + c.ruta);
    por_ruta.emplace(clave, r);
    return r;
  }

  static ClaveCadena clave_de(const d::Fuente& f) {
    return {f.familia, f.peso, static_cast<std::uint8_t>(f.estilo)};
  }

  // La cara principal de una fuente: primero las cargadas por el programa
  // con esa familia, luego las del sistema.
  const std::vector<std::uint32_t>& cadena(const d::Fuente& f) {
    // The reference returned points into the map. Later insertions leave it valid, but the clear
    // done on loading a font does not.
    const ClaveCadena k = clave_de(f);
    auto it = cadenas.find(k);
    if (it != cadenas.end()) return it->second;
    std::vector<std::uint32_t> v;
    std::optional<std::uint32_t> propia;
    int mejor = 1 << 30;
    for (std::uint32_t i = 0; i < caras.size(); ++i) {
      if (caras[i].familia != f.familia) continue;
      // A wrong slant outweighs any difference in weight. Asking for upright 600, an upright 400
      // costs 200 and an italic 700 costs 10100, so the 400 wins. On a tie the face loaded first
      // stays.
      const int coste = std::abs(int(caras[i].peso) - int(f.peso)) +
                        ((caras[i].cursiva != (f.estilo != d::Estilo::Normal)) ? 10000 : 0);
      if (coste < mejor) {
        mejor = coste;
        propia = i;
      }
    }
    if (propia) v.push_back(*propia);
    if (v.empty() && sistema)
      for (const auto& c : sistema->candidatas(f))
        if (auto i = de_sistema(c)) {
          // The first candidate that loads is enough; the rest are not opened.
          v.push_back(*i);
          break;
        }
    if (v.empty() && !caras.empty()) v.push_back(0);  // lo que haya
    return cadenas.emplace(k, std::move(v)).first->second;
  }

  bool tiene(std::uint32_t cara, char32_t c) {
    // Looks only at the font's character map. Glyph 0 is the missing-glyph box, so it counts as
    // not having the character.
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(caras[cara].hb_fuente, c, &g) && g != 0;
  }

  // La cara para un carácter: la principal si lo tiene; si no, un respaldo.
  std::optional<std::uint32_t> cara_para(const d::Fuente& f, char32_t c) {
    const auto& cad = cadena(f);
    for (std::uint32_t i : cad)
      if (tiene(i, c)) return i;
    const auto k = std::make_pair(clave_de(f), c);
    auto it = respaldos.find(k);
    if (it != respaldos.end()) return it->second;
    std::optional<std::uint32_t> r;
    // Las demás caras ya cargadas antes de preguntar al sistema.
    for (std::uint32_t i = 0; i < caras.size() && !r; ++i)
      if (tiene(i, c)) r = i;
    // The system's answer is checked with tiene after loading, because what decides is whether
    // HarfBuzz finds the character in the face.
    if (!r && sistema)
      for (const auto& cs : sistema->respaldos(c, f))
        if (auto i = de_sistema(cs); i && tiene(*i, c)) {
          r = i;
          break;
        }
    respaldos.emplace(k, r);
    return r;
  }

  Maquetacion maquetar(const d::ClaveTexto& clave);
  void maquetar_parrafo(std::string_view texto, std::size_t base, const d::ClaveTexto& clave, d::LineaTexto& salida,
                        std::vector<LineaRacimos>& racimos);
};

namespace {

void modelar(Motor::Impl& m, const TextoUtf16& u, Tramo& t, std::uint32_t cara, float tamano) {
  const Cara& c = m.caras[cara];
  hb_buffer_t* b = hb_buffer_create();
  // HarfBuzz receives the whole paragraph plus the range to shape. That lets it see the
  // neighbouring letters, which Arabic needs for its joined forms, and makes each cluster an index
  // into the paragraph, not into the run.
  hb_buffer_add_utf16(b, reinterpret_cast<const std::uint16_t*>(u.unidades.data()),
                      static_cast<int>(u.unidades.size()), static_cast<unsigned>(t.inicio),
                      static_cast<int>(t.fin - t.inicio));
  // The direction is already known from the bidi levels. Setting it first leaves the guess below
  // with only script and language to fill in.
  hb_buffer_set_direction(b, t.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(b);
  // At this level a base letter and its mark keep separate clusters unless shaping merges them, as
  // in a ligature.
  hb_buffer_set_cluster_level(b, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  hb_shape(c.hb_fuente, b, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(b, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(b, &n);
  int xs = 0, ys = 0;
  hb_font_get_scale(c.hb_fuente, &xs, &ys);
  // From font units to logical ones: with a scale of 2048 and size 16, an advance of 1024 becomes
  // 8.
  const float escala = tamano / static_cast<float>(xs > 0 ? xs : 1);
  for (unsigned i = 0; i < n; ++i) {
    GlifoModelado g;
    g.cara = cara;
    // After shaping, this field holds the glyph number, no longer the character.
    g.id = info[i].codepoint;
    g.racimo = info[i].cluster;
    g.avance = static_cast<float>(pos[i].x_advance) * escala;
    g.dx = static_cast<float>(pos[i].x_offset) * escala;
    g.dy = static_cast<float>(pos[i].y_offset) * escala;
    t.glifos.push_back(g);
  }
  hb_buffer_destroy(b);
}

bool es_blanco16(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x09; }

}  // namespace

void Motor::Impl::maquetar_parrafo(std::string_view texto, std::size_t base, const d::ClaveTexto& clave,
                                   d::LineaTexto& salida, std::vector<LineaRacimos>& lineas_racimos) {
  // From here on, positions are UTF-16 units; u.byte takes them back to bytes. It is also read at
  // index n for the end of the last line, so it needs one entry more than there are units.
  const TextoUtf16 u = a_utf16(texto, base);
  const std::size_t n = u.unidades.size();
  const float tamano = clave.tamano;

  // Niveles bidireccionales del párrafo.
  UErrorCode err = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(n), 0, &err);
  // Level 0 is left to right, which is how the paragraph is treated if ICU fails.
  std::vector<UBiDiLevel> niveles(n, 0);
  bool bidi_valido = false;
  if (U_SUCCESS(err) && n > 0) {
    // The base direction comes from the first strongly directional character, and is left to right
    // if there is none. ICU keeps pointing at these units, so u must outlive both bidi objects.
    ubidi_setPara(bidi, u.unidades.data(), static_cast<int32_t>(n), UBIDI_DEFAULT_LTR, nullptr, &err);
    if (U_SUCCESS(err)) {
      const UBiDiLevel* l = ubidi_getLevels(bidi, &err);
      if (U_SUCCESS(err) && l) {
        std::copy(l, l + n, niveles.begin());
        bidi_valido = true;
      }
    }
  }

  // Tramos de un nivel y una cara.
  std::vector<Tramo> tramos;
  std::optional<std::uint32_t> cara_actual;
  const std::vector<std::uint32_t> principal = cadena(clave.fuente);
  for (std::size_t i = 0; i < n;) {
    UChar32 c;
    std::size_t j = i;
    // Moves j past one or two units, so a surrogate pair is never split between runs.
    U16_NEXT(u.unidades.data(), j, n, c);
    // Las marcas y las uniones siguen en la cara de lo que acompañan; lo
    // demás vuelve a la principal en cuanto la tiene.
    std::optional<std::uint32_t> cara;
    if (cara_actual && es_marca_o_union(c)) {
      cara = cara_actual;
    } else {
      // Lo común: la cara principal tiene el carácter; sin buscar nada más.
      for (std::uint32_t ci : principal)
        if (tiene(ci, c)) {
          cara = ci;
          break;
        }
      if (!cara) cara = cara_para(clave.fuente, c);
    }
    // No face has the character: it stays with the previous one, or with the principal at the
    // start, and shows as that face's missing glyph.
    if (!cara) cara = cara_actual;
    if (!cara && !principal.empty()) cara = principal.front();
    if (!cara) break;  // sin ninguna fuente no hay glifos
    // Odd bidi levels run right to left.
    const bool rtl = niveles[i] & 1;
    if (tramos.empty() || tramos.back().rtl != rtl || tramos.back().cara != *cara)
      tramos.push_back({i, j, rtl, *cara, {}});
    else
      tramos.back().fin = j;
    cara_actual = cara;
    i = j;
  }
  // A cluster's whole advance is put on its first unit. For an fi ligature the f carries all the
  // width and the i carries 0, so adding up any range of units gives its width.
  std::vector<float> avance_en(n + 1, 0.0f);
  for (Tramo& t : tramos) {
    // Each run is shaped once, before lines are known. Lines then pick glyphs by cluster, without
    // shaping again.
    modelar(*this, u, t, t.cara, tamano);
    for (const auto& g : t.glifos) avance_en[g.racimo] += g.avance;
  }

  // Oportunidades de salto de línea.
  const float maximo = clave.limites.ancho;
  // An infinite, zero or negative width turns wrapping off.
  const bool partir = std::isfinite(maximo) && maximo > 0;
  std::vector<std::size_t> saltos;
  if (n > 0 && partir) {
    if (UBreakIterator* bi = iterador(UBRK_LINE, u.unidades.data(), static_cast<int32_t>(n)))
      for (int32_t p = ubrk_next(bi); p != UBRK_DONE; p = ubrk_next(bi)) saltos.push_back(static_cast<std::size_t>(p));
  }
  // The end of the text must close the list, even if ICU gave nothing.
  if (saltos.empty() || saltos.back() != n) saltos.push_back(n);

  auto ancho_de = [&](std::size_t a, std::size_t b) {
    float w = 0;
    for (std::size_t k = a; k < b; ++k) w += avance_en[k];
    return w;
  };
  // Blanks at the end may hang past the limit, so they are dropped before measuring. U16_PREV
  // steps back over whole characters.
  auto ancho_sin_blancos = [&](std::size_t a, std::size_t b) {
    while (b > a) {
      UChar32 c;
      std::size_t k = b;
      U16_PREV(u.unidades.data(), a, k, c);
      if (!es_blanco16(c)) break;
      b = k;
    }
    return ancho_de(a, b);
  };
  std::vector<std::pair<std::size_t, std::size_t>> lineas;
  {
    // inicio opens the current line and pos is the last break that fitted. With letters 10 wide
    // and a limit of 50, "uno dos tres" has breaks at 4, 8 and 12: "uno dos" measures 70, so the
    // line closes at 4; "dos tres" measures 80, so it closes at 8; the rest is the last line.
    std::size_t inicio = 0, pos = 0;
    for (std::size_t b : saltos) {
      if (b <= pos) continue;
      if (partir && pos > inicio && ancho_sin_blancos(inicio, b) > maximo) {
        lineas.push_back({inicio, pos});
        inicio = pos;
      }
      // Una palabra más ancha que la línea se parte entre grafemas.
      while (partir && ancho_sin_blancos(inicio, b) > maximo) {
        UBreakIterator* gi = iterador(UBRK_CHARACTER, u.unidades.data(), static_cast<int32_t>(n));
        std::size_t corte = 0;
        if (gi) {
          for (int32_t p = ubrk_following(gi, static_cast<int32_t>(inicio)); p != UBRK_DONE && std::size_t(p) < b;
               p = ubrk_next(gi)) {
            // Grows the piece one grapheme at a time while it fits. Twelve letters 10 wide with a
            // limit of 50 are cut at 5 and 10, leaving two for the next line.
            if (ancho_sin_blancos(inicio, static_cast<std::size_t>(p)) > maximo) break;
            corte = static_cast<std::size_t>(p);
          }
          // 0 means that not even one grapheme fits, since a real cut is always beyond inicio. One
          // is taken anyway, or the loop would never advance.
          if (corte == 0) {
            const int32_t p = ubrk_following(gi, static_cast<int32_t>(inicio));
            corte = p == UBRK_DONE ? b : static_cast<std::size_t>(p);
          }
        } else {
          corte = b;
        }
        // The piece reaches the break, so it stays open for the code below to close. Adding it
        // here could leave an empty line after it.
        if (corte >= b) break;
        lineas.push_back({inicio, corte});
        inicio = corte;
      }
      pos = b;
    }
    // Added even when empty, so a blank paragraph still has one line.
    lineas.push_back({inicio, n});
  }

  // Métrica de la línea: la de las caras que usa, o la principal.
  auto metrica = [&](std::size_t a, std::size_t b, float& asc, float& desc) {
    // Ascent and descent are maximised separately: each may come from a different face of the
    // line.
    asc = desc = 0;
    auto sumar = [&](std::uint32_t ci) {
      const Cara& c = caras[ci];
      asc = std::max(asc, c.ascenso / c.upem * tamano);
      desc = std::max(desc, c.descenso / c.upem * tamano);
    };
    bool alguna = false;
    for (const Tramo& t : tramos)
      if (t.fin > a && t.inicio < b) {
        sumar(t.cara);
        alguna = true;
      }
    // A line without runs, such as a blank one, takes the principal face's measures so that it
    // does not end up with zero height metrics.
    if (!alguna) {
      const auto& cad = cadena(clave.fuente);
      if (!cad.empty()) sumar(cad.front());
    }
  };

  // Cada línea en orden visual.
  UBiDi* linea_bidi = ubidi_openSized(static_cast<int32_t>(n), 0, &err);
  for (auto [a, b] : lineas) {
    // Los blancos del final no ocupan la línea.
    float asc = 0, desc = 0;
    metrica(a, b, asc, desc);
    d::LineaMaquetada lm;
    lm.ascenso_maximo = asc;
    lm.descenso_maximo = desc;
    LineaRacimos lr;
    lr.inicio = u.byte[a];
    lr.fin = u.byte[b];

    // Tramos visuales de la línea.
    std::vector<std::tuple<std::size_t, std::size_t, bool>> visuales;
    // ICU functions do nothing when they receive an earlier error, so each line starts clean.
    err = U_ZERO_ERROR;
    if (bidi_valido && b > a && linea_bidi) {
      ubidi_setLine(bidi, static_cast<int32_t>(a), static_cast<int32_t>(b), linea_bidi, &err);
      const int32_t nr = U_SUCCESS(err) ? ubidi_countRuns(linea_bidi, &err) : 0;
      for (int32_t r = 0; U_SUCCESS(err) && r < nr; ++r) {
        int32_t s = 0, len = 0;
        const UBiDiDirection dir = ubidi_getVisualRun(linea_bidi, r, &s, &len);
        // ICU counts runs from the start of the line; adding a brings them back to paragraph
        // positions.
        visuales.emplace_back(a + s, a + s + len, dir == UBIDI_RTL);
      }
    }
    if (visuales.empty() && b > a) visuales.emplace_back(a, b, false);

    float x = 0;
    std::uint32_t racimo_previo = UINT32_MAX;
    for (auto [s, e, rtl] : visuales) {
      // Places the glyphs of a run from left to right in both directions, because HarfBuzz already
      // gives them in visual order. x is the pen and carries over from one run to the next.
      auto tomar = [&](const Tramo& t) {
        for (const GlifoModelado& g : t.glifos) {
          // A run may span several lines or bidi stretches; only the clusters of this one are
          // taken.
          if (g.racimo < s || g.racimo >= e) continue;
          const Cara& c = caras[g.cara];
          d::Glifo gl;
          // The face index goes in the first word and 0 in the second, which is what datos_fuente
          // expects to receive.
          gl.fuente = {{g.cara, 0}};
          gl.id = static_cast<std::uint16_t>(g.id);
          gl.tamano = tamano;
          gl.x = x + g.dx;
          // HarfBuzz measures y upwards and the drawing downwards.
          gl.y = -g.dy;
          gl.ancho = g.avance;
          gl.peso = c.peso;
          // Bold is faked when the request exceeds the face by 150 or more: 700 over a 400 face
          // is, 500 over 400 is not.
          if (clave.fuente.peso >= c.peso + 150) gl.banderas |= kNegritaSintetica;
          if (clave.fuente.estilo != d::Estilo::Normal && !c.cursiva) gl.banderas |= kCursivaSintetica;
          lm.glifos.push_back(gl);
          // Several glyphs in a row may belong to one cluster, such as a letter split into pieces.
          // The first opens the entry and the others only widen it.
          if (g.racimo != racimo_previo || lr.racimos.empty()) {
            Racimo rc;
            rc.inicio = u.byte[g.racimo];
            rc.x0 = x;
            rc.x1 = x + g.avance;
            rc.derecha_a_izquierda = t.rtl;
            lr.racimos.push_back(rc);
          } else {
            lr.racimos.back().x1 = x + g.avance;
          }
          racimo_previo = g.racimo;
          x += g.avance;
        }
      };
      if (!rtl) {
        for (const Tramo& t : tramos)
          if (t.fin > s && t.inicio < e) tomar(t);
      } else {
        // Right to left, the last run in logical order is the leftmost. With one face in 0 to 3
        // and another in 3 to 6, the second is placed first.
        for (auto it = tramos.rbegin(); it != tramos.rend(); ++it)
          if (it->fin > s && it->inicio < e) tomar(*it);
      }
    }
    // El final de cada racimo: el siguiente comienzo lógico.
    bool creciente = true;
    for (std::size_t k = 1; k < lr.racimos.size() && creciente; ++k)
      creciente = lr.racimos[k - 1].inicio < lr.racimos[k].inicio;
    if (creciente) {
      // Lo común (todo de izquierda a derecha): el siguiente en la vista.
      for (std::size_t k = 0; k < lr.racimos.size(); ++k)
        lr.racimos[k].fin = k + 1 < lr.racimos.size() ? lr.racimos[k + 1].inicio : lr.fin;
    } else {
      // With mixed directions, the next cluster on screen is not the next in the text. Starts seen
      // as 4, 2, 0 on a line ending at 6 are sorted, and each takes the next greater one: the ends
      // are 6, 4 and 2.
      std::vector<std::size_t> comienzos;
      for (const auto& rc : lr.racimos) comienzos.push_back(rc.inicio);
      std::sort(comienzos.begin(), comienzos.end());
      for (auto& rc : lr.racimos) {
        auto it = std::upper_bound(comienzos.begin(), comienzos.end(), rc.inicio);
        rc.fin = it == comienzos.end() ? lr.fin : *it;
      }
    }
    // El ancho de la línea sin los blancos del final.
    lm.ancho = ancho_sin_blancos(a, b);
    lr.ancho = lm.ancho;
    salida.maquetacion.push_back(std::move(lm));
    lineas_racimos.push_back(std::move(lr));
  }
  // The line object leans on the paragraph's data, so it is closed before it.
  if (linea_bidi) ubidi_close(linea_bidi);
  if (bidi) ubidi_close(bidi);
}

Maquetacion Motor::Impl::maquetar(const d::ClaveTexto& clave) {
  auto p = std::make_shared<d::ParrafoMaquetado>();
  Maquetacion r;
  p->buffer.alto_linea = clave.alto_linea;
  p->fuente = clave.fuente;
  p->modelado = clave.modelado;
  p->alineacion_h = clave.alineacion_h;
  p->limites = clave.limites;
  p->tamano = clave.tamano;
  p->alto_linea = clave.alto_linea;
  std::string_view texto = clave.contenido;
  std::size_t base = 0;
  // A text ending in a line feed yields a last, empty paragraph, and an empty text yields one, so
  // there is always at least one line.
  while (true) {
    const std::size_t salto = texto.find('\n', base);
    const std::size_t fin = salto == std::string_view::npos ? texto.size() : salto;
    std::size_t fin_sin_cr = fin;
    // Removes a single carriage return, so Windows line endings do not leave a glyph behind.
    if (fin_sin_cr > base && texto[fin_sin_cr - 1] == '\r') --fin_sin_cr;
    d::LineaTexto lt;
    maquetar_parrafo(texto.substr(base, fin_sin_cr - base), base, clave, lt, r.lineas);
    p->buffer.lineas.push_back(std::move(lt));
    if (salto == std::string_view::npos) break;
    base = salto + 1;
  }
  // Lines are aligned against the widest of them, not against the limit. With widths of 100 and
  // 60, the short one moves 20 when centred and 40 to the right.
  float ancho = 0;
  for (const auto& l : r.lineas) ancho = std::max(ancho, l.ancho);
  // La alineación de cada línea dentro del ancho del párrafo.
  std::size_t k = 0;
  // r.lineas is flat while the buffer is nested by paragraph. k walks both in step, which holds
  // because maquetar_parrafo adds to the two lists together.
  for (auto& lt : p->buffer.lineas)
    for (auto& lm : lt.maquetacion) {
      float dx = 0;
      if (clave.alineacion_h == d::AlineacionH::Centro) dx = (ancho - lm.ancho) / 2;
      else if (clave.alineacion_h == d::AlineacionH::Derecha) dx = ancho - lm.ancho;
      if (dx != 0) {
        // Glyphs and clusters must move by the same amount, or a position on screen would point to
        // the wrong text.
        for (auto& g : lm.glifos) g.x += dx;
        for (auto& rc : r.lineas[k].racimos) {
          rc.x0 += dx;
          rc.x1 += dx;
        }
      }
      r.lineas[k].x = dx;
      ++k;
    }
  r.ancho = ancho;
  // All lines have the requested height, whatever their faces measure: three lines at 20 give 60.
  r.alto = clave.alto_linea * static_cast<float>(r.lineas.size());
  p->limites_minimos = {r.ancho, r.alto};
  r.parrafo = std::move(p);
  return r;
}

namespace {

// Keys that differ only in a field not mixed here, such as the style or the line height, share a
// hash and are told apart by equality. A field that equality ignores must not be added, or equal
// keys would hash differently.
std::size_t hash_clave(const d::ClaveTexto& c) {
  std::size_t h = std::hash<std::string>{}(c.contenido);
  auto mezclar = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mezclar(std::hash<std::string>{}(c.fuente.familia));
  mezclar(c.fuente.peso);
  mezclar(std::hash<float>{}(c.tamano));
  mezclar(std::hash<float>{}(c.limites.ancho));
  mezclar(static_cast<std::size_t>(c.alineacion_h));
  return h;
}

struct HashClave {
  std::size_t operator()(const d::ClaveTexto& c) const { return hash_clave(c); }
};

// La caché que usa el renderizador para los textos cacheados: ya tiene el
// cerrojo tomado cuando pide.
class CacheRenderizador final : public d::CacheTexto {
 public:
  explicit CacheRenderizador(Motor::Impl& m) : motor_(m) {}
  d::TextoMedido obtener(const d::ClaveTexto& clave) override {
    auto it = entradas_.find(clave);
    // Goes straight to Impl, which does not lock; Motor::maquetar would take the lock a second
    // time.
    if (it == entradas_.end()) it = entradas_.emplace(clave, Entrada{motor_.maquetar(clave), false}).first;
    it->second.usada = true;
    // The pointer leads into a paragraph owned by the entry, so it is good until recortar drops
    // that entry.
    return {&it->second.m.parrafo->buffer, it->second.m.ancho, it->second.m.alto};
  }
  void recortar() override {
    // An entry survives if it was requested since the previous trim. Clearing the marks afterwards
    // makes it earn its place again before the next one.
    std::erase_if(entradas_, [](const auto& e) { return !e.second.usada; });
    for (auto& [k, e] : entradas_) e.usada = false;
  }

 private:
  struct Entrada {
    Maquetacion m;
    bool usada;
  };
  Motor::Impl& motor_;
  std::unordered_map<d::ClaveTexto, Entrada, HashClave> entradas_;
};

}  // namespace

Motor::Motor(std::unique_ptr<FuentesSistema> sistema) : impl_(std::make_unique<Impl>()) {
  impl_->sistema = std::move(sistema);
  // Without FreeType, agregar rejects every font, so there are no faces and layouts come out
  // without glyphs.
  if (FT_Init_FreeType(&impl_->ft) != 0) {
    impl_->ft = nullptr;
    registrar("no se pudo iniciar FreeType: el texto no se verá");
  }
}

Motor::~Motor() = default;

bool Motor::tomar_escritura() {
  // The lock stays held on return, until soltar_escritura is called from the same thread.
  cerrojo_.lock();
  return true;
}
void Motor::soltar_escritura() { cerrojo_.unlock(); }

void Motor::cargar_fuente(std::span<const std::uint8_t> bytes) {
  std::lock_guard g(cerrojo_);
  // The caller's bytes are copied because faces go on reading them after this call.
  auto copia = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  // Una colección trae varias caras: se cargan todas.
  FT_Face f = nullptr;
  // Index -1 asks FreeType only for the number of faces. If that fails, one is still tried, so
  // that agregar reports the damaged font.
  FT_Long n = 1;
  if (impl_->ft && FT_New_Memory_Face(impl_->ft, copia->data(), static_cast<FT_Long>(copia->size()), -1, &f) == 0 && f) {
    n = std::clamp<FT_Long>(f->num_faces, 1, 64);
    FT_Done_Face(f);
  }
  for (FT_Long i = 0; i < n; ++i) impl_->agregar(copia, static_cast<std::uint32_t>(i), "fuente cargada por el programa");
  // Earlier choices may no longer be the best with the new faces. por_ruta is kept, as its indices
  // are still valid.
  impl_->cadenas.clear();
  impl_->respaldos.clear();
}

bool Motor::cargar_archivo(const std::string& ruta) {
  // The disk is read before taking the lock, so a slow file does not hold up layout. Of a
  // collection, only the first face is loaded.
  auto bytes = leer_archivo(ruta);
  if (!bytes) {
    registrar("no se puede leer la fuente, se omite: " + ruta);
    return false;
  }
  std::lock_guard g(cerrojo_);
  auto ok = impl_->agregar(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), 0, ruta);
  impl_->cadenas.clear();
  impl_->respaldos.clear();
  return ok.has_value();
}

std::optional<d::DatosFuente> Motor::datos_fuente(d::IdFuente id) {
  // Accepts only ids built like those of the glyphs: second word 0 and first word within the list.
  if (id.palabras[1] != 0 || id.palabras[0] >= impl_->caras.size()) return std::nullopt;
  const Cara& c = impl_->caras[id.palabras[0]];
  return d::DatosFuente{*c.bytes, c.indice};
}

// The cache keeps a reference to Impl, so it must be destroyed before the engine.
std::unique_ptr<d::CacheTexto> Motor::crear_cache_texto() { return std::make_unique<CacheRenderizador>(*impl_); }

Maquetacion Motor::maquetar(const d::ClaveTexto& clave) {
  std::lock_guard g(cerrojo_);
  return impl_->maquetar(clave);
}

namespace {

std::vector<std::size_t> limites_icu(std::string_view texto, UBreakIteratorType tipo) {
  const TextoUtf16 u = a_utf16(texto);
  // The result is in bytes, ascending, from 0 to the size of the text; an empty text gives just 0.
  // The graphemes of "año" are bounded at 0, 1, 3 and 4, because ñ takes two bytes.
  std::vector<std::size_t> r{0};
  if (u.unidades.empty()) return r;
  UErrorCode err = U_ZERO_ERROR;
  UBreakIterator* bi = ubrk_open(tipo, "", u.unidades.data(), static_cast<int32_t>(u.unidades.size()), &err);
  if (U_FAILURE(err)) {
    // Without ICU the whole text counts as one piece.
    r.push_back(texto.size());
    return r;
  }
  for (int32_t p = ubrk_next(bi); p != UBRK_DONE; p = ubrk_next(bi)) {
    const std::size_t b = u.byte[static_cast<std::size_t>(p)];
    if (b != r.back()) r.push_back(b);
  }
  ubrk_close(bi);
  if (r.back() != texto.size()) r.push_back(texto.size());
  return r;
}

}  // namespace

std::vector<std::size_t> limites_grafemas(std::string_view texto) { return limites_icu(texto, UBRK_CHARACTER); }
// Spaces and punctuation come out as pieces too: "sí no" gives 0, 3, 4 and 6. es_palabra tells
// which pieces are words.
std::vector<std::size_t> limites_palabras(std::string_view texto) { return limites_icu(texto, UBRK_WORD); }

bool es_palabra(std::string_view texto, std::size_t inicio, std::size_t fin) {
  // inicio and fin are bytes, with inicio no greater than fin or the size of the text; beyond the
  // size, substr throws. One letter or digit is enough: "3D" is a word, "..." is not.
  const TextoUtf16 u = a_utf16(texto.substr(inicio, fin - inicio));
  for (std::size_t i = 0; i < u.unidades.size();) {
    UChar32 c;
    U16_NEXT(u.unidades.data(), i, u.unidades.size(), c);
    if (u_isalnum(c) || u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  }
  return false;
}

}  // namespace telar::escritura
