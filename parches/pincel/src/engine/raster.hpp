#pragma once
// El rasterizador 2D del renderizador: cairo sobre superficies de imagen
// ARGB32 premultiplicadas, que en memoria son azul, verde, rojo, alfa, el
// orden del búfer de la ventana. Rellenos y trazos de rutas, degradados,
// máscaras y composición de mapas de píxeles.

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "engine/colores.hpp"
#include "telar/dibujo/ruta.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace pincel {

using telar::dibujo::AjustesTrazo;
using telar::dibujo::ModoMezcla;
using telar::dibujo::ReglaRelleno;
using telar::dibujo::Ruta;

using Sombreador = std::variant<ColorRaster, DegradadoRaster>;

// Escala y traslación: el giro y el sesgo no pasan al rasterizador.
struct Afin {
  float sx = 1, sy = 1, tx = 0, ty = 0;
  static Afin escala(float s) { return {s, s, 0, 0}; }
};

// Píxeles enteros [x0, x1) × [y0, y1).
struct Caja {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool vacia() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const Caja&) const = default;
};

// Los píxeles cuyo centro cae dentro de un rectángulo físico: lo que cubre
// su relleno sin suavizado. Cortada a [0, ancho) × [0, alto).
Caja caja_de(const Rectangulo& r, std::uint32_t ancho, std::uint32_t alto);

struct Cairo;

// Un mapa de píxeles de 32 bits premultiplicados, propio o prestado.
class MapaPixeles {
 public:
  // Sobre píxeles ajenos; el ancho ha de ir de 1 a 0x1FFFFFFF y el alto ser
  // al menos 1 (si no, el fallo `fallo`).
  static MapaPixeles sobre(std::uint32_t* pixeles, std::uint32_t ancho, std::uint32_t alto, const char* fallo);
  // Propio y transparente.
  static MapaPixeles nuevo(std::uint32_t ancho, std::uint32_t alto, const char* fallo);

  MapaPixeles(MapaPixeles&&) noexcept;
  MapaPixeles& operator=(MapaPixeles&&) noexcept;
  ~MapaPixeles();

  std::uint32_t* pixeles() { return pixeles_; }
  const std::uint32_t* pixeles() const { return pixeles_; }
  std::uint32_t ancho() const { return ancho_; }
  std::uint32_t alto() const { return alto_; }
  cairo_t* cairo();
  // Antes de escribir los píxeles a mano: que cairo acabe lo pendiente.
  void antes_de_escribir();

 private:
  MapaPixeles() = default;
  std::vector<std::uint32_t> propios_;
  std::uint32_t* pixeles_ = nullptr;
  std::uint32_t ancho_ = 0, alto_ = 0;
  cairo_surface_t* superficie_ = nullptr;
  cairo_t* cairo_ = nullptr;
};

// La máscara de recorte: un byte de cobertura por píxel físico. Siempre
// contiene un rectángulo (255 dentro, 0 fuera), así que se pinta a través de
// ella con el recorte rectangular equivalente; los bytes solo se escriben
// cuando alguien los lee.
class MascaraRecorte {
 public:
  MascaraRecorte(std::uint32_t ancho, std::uint32_t alto);
  std::uint32_t ancho() const { return ancho_; }
  std::uint32_t alto() const { return alto_; }
  // Borra la máscara y rellena el rectángulo físico, sin suavizado.
  void fijar(const Rectangulo& fisico);
  Caja caja() const { return caja_; }
  const std::vector<std::uint8_t>& bytes();

 private:
  std::uint32_t ancho_, alto_;
  std::vector<std::uint8_t> bytes_;
  Caja caja_;
  bool al_dia_ = true;
};

// Una máscara de cobertura de forma libre (A8), del tamaño de su lienzo.
class MascaraCobertura {
 public:
  MascaraCobertura(std::uint32_t ancho, std::uint32_t alto);
  MascaraCobertura(const MascaraCobertura&) = delete;
  MascaraCobertura& operator=(const MascaraCobertura&) = delete;
  ~MascaraCobertura();
  // Rellena la ruta en la máscara, con suavizado.
  void rellenar(const Ruta& ruta, ReglaRelleno regla, const Afin& t);
  std::uint8_t en(std::uint32_t x, std::uint32_t y) const;
  cairo_surface_t* superficie() const { return superficie_; }

 private:
  cairo_surface_t* superficie_ = nullptr;
};

struct Mascara {
  const MascaraRecorte* recorte = nullptr;
  const MascaraCobertura* cobertura = nullptr;
  static Mascara ninguna() { return {}; }
};

struct Pinta {
  Sombreador sombreador;
  bool suavizado = true;
  ModoMezcla mezcla = ModoMezcla::Sobre;
};

void rellenar(MapaPixeles& destino, const Ruta& ruta, const Pinta& pinta, ReglaRelleno regla, const Afin& t,
              Mascara m);
void trazar(MapaPixeles& destino, const Ruta& ruta, const Pinta& pinta, const AjustesTrazo& ajustes,
            const Afin& t, Mascara m);
// Rellena la caja reemplazando los píxeles (modo fuente, sin suavizado).
void reemplazar_caja(MapaPixeles& destino, Caja caja, const ColorRaster& color);

// Compone píxeles premultiplicados (ancho × alto, fila tras fila) en la
// posición entera (x, y), fuente sobre destino, con opacidad y muestreo del
// vecino más cercano a escala 1; a través de la máscara si la hay.
void componer(MapaPixeles& destino, const std::uint32_t* fuente, std::uint32_t ancho, std::uint32_t alto,
              std::int32_t x, std::int32_t y, float opacidad, Mascara m);

}  // namespace pincel
