#pragma once
// Los glifos de un texto en el cuadro de imagen: cada glifo se rasteriza una
// vez por fuente, tamaño, cuarto de píxel horizontal, peso, banderas y color,
// ya coloreado y premultiplicado en el orden del búfer, y luego solo se
// compone. La caché se recorta al final de cada pasada.

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/raster.hpp"
#include "telar/dibujo/texto.hpp"
#include "text/fuentes.hpp"

namespace pincel {

using telar::dibujo::BufferTexto;
using telar::dibujo::Transformacion;

struct ClaveGlifo {
  IdFuente fuente;
  std::uint16_t glifo = 0;
  std::uint32_t tamano_bits = 0;  // el tamaño físico, comparado por sus bits
  std::uint8_t bin_x = 0, bin_y = 0;
  std::uint16_t peso = 0;
  std::uint32_t banderas = 0;
  std::array<std::uint8_t, 3> color{};  // r, g, b
  bool operator==(const ClaveGlifo&) const = default;

  float tamano() const {
    float f;
    std::memcpy(&f, &tamano_bits, 4);
    return f;
  }
};

struct HashClaveGlifo {
  std::size_t operator()(const ClaveGlifo& c) const noexcept {
    std::uint64_t h = 1469598103934665603ull;
    auto mezclar = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mezclar(c.fuente.palabras[0]);
    mezclar(c.fuente.palabras[1]);
    mezclar(c.glifo);
    mezclar(c.tamano_bits);
    mezclar(std::uint64_t{c.bin_x} | std::uint64_t{c.bin_y} << 8 | std::uint64_t{c.peso} << 16);
    mezclar(c.banderas);
    mezclar(std::uint64_t{c.color[0]} | std::uint64_t{c.color[1]} << 8 | std::uint64_t{c.color[2]} << 16);
    return static_cast<std::size_t>(h);
  }
};

struct EntradaGlifo {
  std::vector<std::uint32_t> pixeles;  // premultiplicados, b, g, r, a en memoria
  std::int32_t izquierda = 0, arriba = 0;
  std::uint32_t ancho = 0, alto = 0;
};

class CacheGlifos {
 public:
  std::unordered_map<ClaveGlifo, EntradaGlifo, HashClaveGlifo> entradas;
  std::unordered_set<ClaveGlifo, HashClaveGlifo> usados;
  std::uint32_t contador = 0;  // pasadas desde el último recorte

  // Al final de cada pasada: como mucho cada 302 pasadas, o antes si se
  // usaron 16384 claves, se olvida lo que no se usó desde el recorte anterior.
  void recortar();
};

// Un píxel entero y su cuarto de píxel (0 … 3).
struct PosicionGlifo {
  std::int32_t entero = 0;
  std::uint8_t bin = 0;
  bool operator==(const PosicionGlifo&) const = default;
};
PosicionGlifo en_cuartos(float v);

// Lo que una llamada de dibujo de glifos necesita del motor: sus fuentes y
// el rasterizador.
struct ContextoRaster {
  MotorTexto& motor;
  FuentesFreeType& fuentes;
};

// Rasteriza y guarda el glifo de la clave; nada si no tiene imagen.
const EntradaGlifo* rasterizar_glifo(CacheGlifos& cache, const ClaveGlifo& clave, ContextoRaster& contexto);

void dibujar_glifos(CacheGlifos& cache, const BufferTexto& buffer, float x, float y,
                    const telar::dibujo::Color& color, MapaPixeles& pixeles, Mascara mascara,
                    const Transformacion& t, ContextoRaster contexto);

}  // namespace pincel
