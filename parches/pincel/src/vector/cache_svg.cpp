/*
 * Turns an SVG handle into a premultiplied bitmap in two cached stages: the source becomes a
 * parsed tree stored by document id, and the tree becomes pixels stored by id, tint and size. Each
 * lookup notes its key as used, and trimming drops the entries not noted since the previous trim.
 * Returned pointers therefore hold only until their entry is trimmed. One nanosvg rasterizer,
 * created at first need, serves the whole cache.
 */
#include "vector/cache_svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <zlib.h>

#include "nanosvg.h"
#include "nanosvgrast.h"

#include "lib/fallo.hpp"
#include "lib/numeros.hpp"
#include "tavro/unicode.hpp"

namespace pincel {

namespace d = telar::dibujo;

void BorrarArbol::operator()(NSVGimage* a) const { nsvgDelete(a); }

namespace {

// nanosvg analiza sobre su entrada (la modifica), terminada en cero.
ArbolSvg analizar(std::string texto) {
  if (texto.find("<svg") == std::string::npos) return nullptr;
  texto.push_back('\0');
  // Physical units are converted at 96 dots per inch, so a width of 1in becomes 96 px.
  ArbolSvg a(nsvgParse(texto.data(), "px", 96));
  // Sin tamaño no es un documento que se pueda dibujar.
  if (a && (!(a->width > 0) || !(a->height > 0) || !std::isfinite(a->width) || !std::isfinite(a->height)))
    a.reset();
  return a;
}

// Un SVG comprimido con gzip (.svgz) se descomprime antes de analizarlo; un
// documento de más de 16 MiB descomprimido no es un icono y se rechaza.
std::optional<std::string> descomprimir(const std::vector<std::uint8_t>& b) {
  constexpr std::size_t kMaximo = 16u << 20;
  z_stream z{};
  // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer instead of a zlib one.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(b.data());
  z.avail_in = static_cast<uInt>(b.size());
  std::string salida;
  char trozo[16384];
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(trozo);
    z.avail_out = sizeof trozo;
    r = inflate(&z, Z_NO_FLUSH);
    salida.append(trozo, sizeof trozo - z.avail_out);
    // The limit is tested after each 16 KiB chunk, so the output overshoots it by at most one
    // chunk. The error code is only a way out of the loop that also fails the Z_STREAM_END test
    // below.
    if (salida.size() > kMaximo) r = Z_MEM_ERROR;
  }
  inflateEnd(&z);
  // Truncated data ends the loop with Z_BUF_ERROR once inflate can make no progress, so a partial
  // document is never returned.
  if (r != Z_STREAM_END) return std::nullopt;
  return salida;
}

std::optional<std::string> leer(const d::OrigenImagen& origen) {
  if (const auto* ruta = std::get_if<std::string>(&origen.fuente)) {
    std::ifstream f(*ruta, std::ios::binary);
    if (!f) return std::nullopt;
    std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad() || !tavro::unicode::utf8_valido(texto)) return std::nullopt;
    return texto;
  }
  const auto& bytes = std::get<d::Bytes>(origen.fuente);
  if (!bytes) return std::nullopt;
  if (bytes->size() >= 2 && (*bytes)[0] == 0x1F && (*bytes)[1] == 0x8B) return descomprimir(*bytes);
  return std::string(bytes->begin(), bytes->end());
}

std::uint8_t a_byte(float c) { return static_cast<std::uint8_t>(std::clamp(redondear_i32(c * 255), 0, 255)); }

}  // namespace

CacheSvg::CacheSvg() = default;

CacheSvg::~CacheSvg() {
  if (rasterizador_) nsvgDeleteRasterizer(rasterizador_);
}

const NSVGimage* CacheSvg::cargar(const ManejadorSvg& svg) {
  auto it = arboles_.find(svg.id);
  if (it == arboles_.end()) {
    auto texto = leer(svg.origen);
    // A failure is stored as a null tree, so the next call finds the id and does not read the
    // source again.
    it = arboles_.emplace(svg.id, texto ? analizar(std::move(*texto)) : nullptr).first;
  }
  arboles_usados_.insert(svg.id);
  return it->second.get();
}

std::pair<std::uint32_t, std::uint32_t> CacheSvg::dimensiones(const ManejadorSvg& svg) {
  const NSVGimage* a = cargar(svg);
  if (!a) return {0, 0};
  return {a_u32(a->width), a_u32(a->height)};
}

const RasterSvg* CacheSvg::dibujar_cacheado(const ManejadorSvg& svg, const std::optional<d::Color>& tinte,
                                            std::uint32_t ancho, std::uint32_t alto) {
  ClaveRasterSvg clave{svg.id, std::nullopt, ancho, alto};
  if (tinte) clave.tinte = std::array{a_byte(tinte->r), a_byte(tinte->g), a_byte(tinte->b), a_byte(tinte->a)};
  // A hit returns without calling cargar, so it keeps the bitmap alive but not the tree. If the
  // tree is trimmed meanwhile, a new size or tint reads the source again.
  if (auto it = rasters_.find(clave); it != rasters_.end()) {
    rasters_usados_.insert(clave);
    return &it->second;
  }
  NSVGimage* arbol = const_cast<NSVGimage*>(cargar(svg));
  // Below 2^29 the row stride still fits an int: (2^29 - 1) * 4 = 2147483644.
  if (!arbol || ancho == 0 || alto == 0 || ancho >= (1u << 29) || alto >= (1u << 29)) return nullptr;

  RasterSvg r;
  r.ancho = ancho;
  r.alto = alto;
  r.pixeles.assign(std::size_t{ancho} * alto, 0);
  // El documento conserva su proporción y se ajusta al lado más largo del
  // mapa: lo que sobra por el otro lado se corta.
  const float tw = std::max(1.0f, std::round(arbol->width)), th = std::max(1.0f, std::round(arbol->height));
  // A 24×24 document in a 32×16 map gets 32/24 ≈ 1.33 and is drawn 32 high, so its lower 16 rows
  // fall outside.
  const float escala = ancho > alto ? static_cast<float>(ancho) / tw : static_cast<float>(alto) / th;
  if (!rasterizador_) rasterizador_ = nsvgCreateRasterizer();
  if (!rasterizador_) fallo_interno("Create SVG rasterizer");
  auto* bytes = reinterpret_cast<unsigned char*>(r.pixeles.data());
  nsvgRasterize(rasterizador_, arbol, 0, 0, escala, bytes, static_cast<int>(ancho), static_cast<int>(alto),
                static_cast<int>(ancho * 4));

  // nanosvg deja r, g, b, a con alfa recto.
  for (std::uint32_t& p : r.pixeles) {
    const std::uint8_t* c = reinterpret_cast<const std::uint8_t*>(&p);
    const std::uint32_t rr = c[0], gg = c[1], bb = c[2], a = c[3];
    // A transparent pixel may still carry colour, which would add light when composed as
    // premultiplied, so the whole pixel is cleared.
    if (a == 0) {
      p = 0;
      continue;
    }
    std::uint32_t pr = rr, pg = gg, pb = bb;
    if (clave.tinte) {
      // Solo queda el alfa dibujado; el alfa del tinte es cosa de la opacidad.
      pr = (*clave.tinte)[0];
      pg = (*clave.tinte)[1];
      pb = (*clave.tinte)[2];
    }
    if (a != 255) {
      pr = premultiplicar(pr, a);
      pg = premultiplicar(pg, a);
      pb = premultiplicar(pb, a);
    }
    // On a little-endian machine this lands in memory as b, g, r, a; opaque red is 0xFFFF0000.
    p = pb | pg << 8 | pr << 16 | a << 24;
  }
  auto [it, nuevo] = rasters_.emplace(clave, std::move(r));
  rasters_usados_.insert(clave);
  // Elements of an unordered_map do not move on rehash, so this pointer survives later insertions.
  return &it->second;
}

// The used sets are emptied only after both purges, which starts a new period. Two calls with no
// use in between leave both caches empty.
void CacheSvg::recortar() {
  std::erase_if(arboles_, [this](const auto& e) { return !arboles_usados_.contains(e.first); });
  std::erase_if(rasters_, [this](const auto& e) { return !rasters_usados_.contains(e.first); });
  arboles_usados_.clear();
  rasters_usados_.clear();
}

}  // namespace pincel
