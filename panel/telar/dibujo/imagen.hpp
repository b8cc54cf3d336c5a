#pragma once
// Imágenes de una capa: mapas de píxeles y documentos SVG, cada uno con su
// manejador (un id y de dónde salen sus datos).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "telar/dibujo/geometria.hpp"

namespace telar::dibujo {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// De dónde sale una imagen: una ruta de archivo o un bloque de bytes. Dos
// orígenes son el mismo con la misma ruta, o con bytes iguales.
struct OrigenImagen {
  std::variant<std::string, Bytes> fuente;

  bool operator==(const OrigenImagen& o) const {
    if (fuente.index() != o.fuente.index()) return false;
    if (const auto* r = std::get_if<std::string>(&fuente)) return *r == std::get<std::string>(o.fuente);
    const Bytes& a = std::get<Bytes>(fuente);
    const Bytes& b = std::get<Bytes>(o.fuente);
    return a == b || (a && b && *a == *b);
  }
};

// Un documento SVG: texto plano o comprimido con gzip.
struct ManejadorSvg {
  std::uint64_t id = 0;
  OrigenImagen origen;
  bool operator==(const ManejadorSvg&) const = default;
};

struct ManejadorImagen {
  std::uint64_t id = 0;
  OrigenImagen origen;
  bool operator==(const ManejadorImagen&) const = default;
};

enum class FiltroImagen : std::uint8_t { Lineal, Cercano };

struct ImagenCapa {
  struct Mapa {
    ManejadorImagen imagen;
    FiltroImagen filtro = FiltroImagen::Lineal;
    float rotacion = 0;  // radianes
    float opacidad = 1;
    bool ajustar_a_pixeles = false;
    Rectangulo limites;
    Rectangulo recorte;
    bool operator==(const Mapa&) const = default;
  };
  struct Vectorial {
    ManejadorSvg svg;
    std::optional<Color> tinte;
    float rotacion = 0;  // radianes
    float opacidad = 1;
    Rectangulo limites;
    Rectangulo recorte;
    bool operator==(const Vectorial&) const = default;
  };
  std::variant<Mapa, Vectorial> forma;

  Rectangulo limites() const {
    return std::visit([](const auto& i) { return i.limites; }, forma);
  }
  float rotacion() const {
    return std::visit([](const auto& i) { return i.rotacion; }, forma);
  }
  bool operator==(const ImagenCapa&) const = default;
};

}  // namespace telar::dibujo
