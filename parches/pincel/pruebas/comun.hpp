#pragma once
// Apoyo de las pruebas del renderizador: un búfer de presentación en memoria
// que cuenta lo que se muestra, y atajos para construir capas.

#include <cstdint>
#include <memory>
#include <vector>

#include "pincel/presentacion.hpp"
#include "telar/dibujo/capa.hpp"

namespace pincel::prueba {

namespace d = telar::dibujo;

class BufferEnMemoria final : public BufferPresentacion {
 public:
  void configurar(std::int32_t ancho, std::int32_t alto) override {
    pixeles_.assign(std::size_t(ancho) * std::size_t(alto), 0);
    ancho_ = ancho;
    alto_ = alto;
    estado_ = EstadoPresentacion::NoPresentado;
    ++creaciones;
  }
  EstadoPresentacion estado() const override { return estado_; }
  std::uint32_t* pixeles() override { return pixeles_.data(); }
  std::int32_t ancho() const override { return ancho_; }
  std::int32_t alto() const override { return alto_; }
  void mostrar() override {
    estado_ = EstadoPresentacion::Presentado;
    ++mostrados;
  }

  std::vector<std::uint32_t>& memoria() { return pixeles_; }
  int creaciones = 0, mostrados = 0;

 private:
  std::vector<std::uint32_t> pixeles_;
  std::int32_t ancho_ = 0, alto_ = 0;
  EstadoPresentacion estado_ = EstadoPresentacion::SinBuffer;
};

inline d::CuadroConFondo cuadro(d::Rectangulo r, d::Color fondo, float radio = 0, float borde = 0,
                                d::Color color_borde = {0, 0, 0, 1}, d::Sombra sombra = {}) {
  d::Cuadro c;
  c.limites = r;
  c.borde = {color_borde, borde, {radio, radio, radio, radio}};
  c.sombra = sombra;
  return {c, d::Fondo::de_color(fondo)};
}

// Un píxel de 32 bits (azul en el byte bajo) por sus bytes.
inline std::uint32_t bgra(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
  return b | std::uint32_t{g} << 8 | std::uint32_t{r} << 16 | std::uint32_t{a} << 24;
}

}  // namespace pincel::prueba
