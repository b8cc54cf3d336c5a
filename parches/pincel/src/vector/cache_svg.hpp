#pragma once
// Los iconos del panel son documentos SVG: cada documento se analiza una vez
// y su árbol se guarda mientras se use; cada (documento, tinte, tamaño en
// píxeles) se rasteriza una vez, ya premultiplicado en el orden del búfer,
// así que dibujar un icono en un cuadro de imagen es componer un mapa.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "telar/dibujo/imagen.hpp"

struct NSVGimage;
struct NSVGrasterizer;

namespace pincel {

using telar::dibujo::ManejadorSvg;

struct ClaveRasterSvg {
  std::uint64_t id = 0;
  std::optional<std::array<std::uint8_t, 4>> tinte;  // r, g, b, a
  std::uint32_t ancho = 0, alto = 0;
  bool operator==(const ClaveRasterSvg&) const = default;
};

struct HashClaveRasterSvg {
  std::size_t operator()(const ClaveRasterSvg& c) const noexcept {
    std::uint64_t t = c.tinte ? (std::uint64_t{(*c.tinte)[0]} | std::uint64_t{(*c.tinte)[1]} << 8 |
                                 std::uint64_t{(*c.tinte)[2]} << 16 | std::uint64_t{(*c.tinte)[3]} << 24 | 1ull << 32)
                              : 0;
    std::uint64_t h = c.id * 0x9E3779B97F4A7C15ull;
    h ^= t + 0x7F4A7C15ull + (h << 6) + (h >> 2);
    h ^= (std::uint64_t{c.ancho} << 32 | c.alto) + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

struct RasterSvg {
  std::vector<std::uint32_t> pixeles;  // premultiplicados, b, g, r, a en memoria
  std::uint32_t ancho = 0, alto = 0;
};

struct BorrarArbol {
  void operator()(NSVGimage* a) const;
};
using ArbolSvg = std::unique_ptr<NSVGimage, BorrarArbol>;

class CacheSvg {
 public:
  CacheSvg();
  ~CacheSvg();
  CacheSvg(const CacheSvg&) = delete;
  CacheSvg& operator=(const CacheSvg&) = delete;

  // El árbol del documento, o nada si no se pudo leer o analizar (el fallo
  // también se recuerda hasta el recorte).
  const NSVGimage* cargar(const ManejadorSvg& svg);
  // Ancho y alto del documento; (0, 0) sin árbol.
  std::pair<std::uint32_t, std::uint32_t> dimensiones(const ManejadorSvg& svg);
  // El documento a ancho × alto píxeles, con el tinte si lo hay.
  const RasterSvg* dibujar_cacheado(const ManejadorSvg& svg, const std::optional<telar::dibujo::Color>& tinte,
                                    std::uint32_t ancho, std::uint32_t alto);
  // Olvida los árboles y los mapas que no se usaron desde el recorte anterior.
  void recortar();

  std::size_t arboles() const { return arboles_.size(); }
  std::size_t rasters() const { return rasters_.size(); }

 private:
  std::unordered_map<std::uint64_t, ArbolSvg> arboles_;  // nulo: falló
  std::unordered_set<std::uint64_t> arboles_usados_;
  std::unordered_map<ClaveRasterSvg, RasterSvg, HashClaveRasterSvg> rasters_;
  std::unordered_set<ClaveRasterSvg, HashClaveRasterSvg> rasters_usados_;
  NSVGrasterizer* rasterizador_ = nullptr;
};

}  // namespace pincel
