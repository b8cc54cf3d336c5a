/*
 * Lays text out by adding up unhinted FreeType advances, and hands the results to the renderer
 * through a cache. A request that misses the cache goes to the engine, which turns the string into
 * lines of glyphs and measures the widest one; a hit returns the buffer kept from before. Fonts
 * are known by their load position, which selects the face, its bytes and the id written in each
 * glyph. Trimming the cache drops what was not requested since the previous trim and leaves the
 * remaining count in the engine, where a test can read it.
 */
#include "motor_prueba.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <map>

#include "tavro/unicode.hpp"

namespace pincel::prueba {

namespace d = telar::dibujo;

struct MotorPrueba::Impl {
  FT_Library ft = nullptr;
  // FreeType does not copy a memory font, so these bytes must outlive their face. Growing the
  // outer vector moves the inner ones without moving their heap storage, so the pointers held by
  // the faces stay valid.
  std::vector<std::vector<std::uint8_t>> datos;
  // Parallel to datos: a font that fails to load leaves a null here so later indices do not shift.
  std::vector<FT_Face> caras;
};

namespace {

std::vector<std::uint8_t> leer(const char* ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class CachePrueba final : public d::CacheTexto {
 public:
  CachePrueba(MotorPrueba& m) : motor_(m) {}
  d::TextoMedido obtener(const d::ClaveTexto& c) override {
    // The same text may be cached at several sizes or families, so the text only narrows the
    // search and the full key decides.
    auto [desde, hasta] = por_contenido_.equal_range(c.contenido);
    for (auto it = desde; it != hasta; ++it) {
      Entrada& e = entradas_[it->second];
      if (e.clave == c) {
        e.marcada = true;
        return {e.buffer.get(), e.ancho, e.alto};
      }
    }
    // The buffer lives on the heap: the pointer handed out survives the growth of entradas_, until
    // recortar drops the entry.
    auto b = std::make_unique<d::BufferTexto>(motor_.maquetar(c.contenido, c.tamano, c.alto_linea,
                                                              c.fuente.familia == "monospace" ? 1 : 0));
    // Two lines with a line height of 20 give a height of 40; an empty text still counts as one
    // line.
    float ancho = motor_.ancho(*b), alto = c.alto_linea * static_cast<float>(b->lineas.size());
    entradas_.push_back({c, std::move(b), ancho, alto, true});
    por_contenido_.emplace(c.contenido, entradas_.size() - 1);
    return {entradas_.back().buffer.get(), ancho, alto};
  }
  void recortar() override {
    // Erasing shifts the entries that remain, so the index of positions has to be rebuilt from
    // scratch afterwards.
    std::erase_if(entradas_, [](const Entrada& e) { return !e.marcada; });
    por_contenido_.clear();
    for (std::size_t i = 0; i < entradas_.size(); ++i) {
      entradas_[i].marcada = false;
      por_contenido_.emplace(entradas_[i].clave.contenido, i);
    }
    motor_.entradas_cache_texto = entradas_.size();
  }

 private:
  struct Entrada {
    d::ClaveTexto clave;
    std::unique_ptr<d::BufferTexto> buffer;
    float ancho, alto;
    bool marcada;
  };
  MotorPrueba& motor_;
  std::vector<Entrada> entradas_;
  std::multimap<std::string, std::size_t> por_contenido_;
};

}  // namespace

MotorPrueba::MotorPrueba() : impl_(std::make_unique<Impl>()) {
  FT_Init_FreeType(&impl_->ft);
  // Load order fixes the indices: 0 is the proportional font and 1 the monospaced one, as obtener
  // expects.
  for (const char* r : {kDejaVu, kDejaVuMono}) {
    auto b = leer(r);
    cargar_fuente(b);
  }
}

MotorPrueba::~MotorPrueba() {
  // Faces go before the library, which would otherwise free them itself and leave these handles
  // dangling.
  for (FT_Face c : impl_->caras)
    if (c) FT_Done_Face(c);
  FT_Done_FreeType(impl_->ft);
}

void MotorPrueba::cargar_fuente(std::span<const std::uint8_t> bytes) {
  impl_->datos.emplace_back(bytes.begin(), bytes.end());
  FT_Face c = nullptr;
  const auto& v = impl_->datos.back();
  if (FT_New_Memory_Face(impl_->ft, v.data(), static_cast<FT_Long>(v.size()), 0, &c) != 0) c = nullptr;
  impl_->caras.push_back(c);
}

std::optional<d::DatosFuente> MotorPrueba::datos_fuente(d::IdFuente id) {
  if (id.palabras[0] >= impl_->datos.size()) return std::nullopt;
  return d::DatosFuente{impl_->datos[id.palabras[0]], 0};
}

std::unique_ptr<d::CacheTexto> MotorPrueba::crear_cache_texto() { return std::make_unique<CachePrueba>(*this); }

d::BufferTexto MotorPrueba::maquetar(const std::string& texto, float tamano, float alto_linea, std::size_t indice) {
  FT_Face c = impl_->caras.at(indice);
  // Los avances sin sugerencias, a un tamaño grande para no perder precisión.
  FT_Set_Char_Size(c, 0, 64 * 64, 72, 72);
  // The face is set to 64 pixels and its metrics come in 1/64 of a pixel: at size 16 the scale is
  // 0.25, so an advance of 2560 is 40 pixels and ends up as 10.
  const float escala = tamano / 64;
  d::BufferTexto b;
  b.alto_linea = alto_linea;
  d::LineaMaquetada lm;
  lm.ascenso_maximo = static_cast<float>(c->size->metrics.ascender) / 64 * escala;
  // FreeType gives the descender as negative below the baseline; the sign is turned to store a
  // positive descent.
  lm.descenso_maximo = -static_cast<float>(c->size->metrics.descender) / 64 * escala;
  auto cerrar = [&] {
    d::LineaTexto l;
    l.maquetacion.push_back(lm);
    b.lineas.push_back(std::move(l));
    lm.glifos.clear();
    lm.ancho = 0;
  };
  float x = 0;
  for (std::size_t i = 0; i < texto.size();) {
    char32_t cp = tavro::unicode::siguiente(texto, i);
    if (cp == U'\n') {
      cerrar();
      x = 0;
      continue;
    }
    d::Glifo g;
    g.fuente = {{static_cast<std::uint32_t>(indice), 0}};
    g.id = static_cast<std::uint16_t>(FT_Get_Char_Index(c, cp));
    g.tamano = tamano;
    g.x = x;
    FT_Load_Glyph(c, g.id, FT_LOAD_NO_HINTING);
    g.ancho = static_cast<float>(c->glyph->advance.x) / 64 * escala;
    x += g.ancho;
    lm.ancho = x;
    lm.glifos.push_back(g);
  }
  // Closes the last line even when it has no glyphs: "a\n" gives two lines and "" gives one.
  cerrar();
  return b;
}

float MotorPrueba::ancho(const d::BufferTexto& b) const {
  float w = 0;
  for (const auto& l : b.lineas)
    for (const auto& lm : l.maquetacion) w = std::max(w, lm.ancho);
  return w;
}

}  // namespace pincel::prueba
