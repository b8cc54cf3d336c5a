#pragma once
// La superficie de presentación de una ventana: el búfer en el que se dibuja
// y que se copia a la ventana, la máscara de recorte de la pasada de dibujo y
// las capas del último cuadro presentado, con las que se calcula el daño.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/raster.hpp"
#include "pincel/presentacion.hpp"
#include "telar/dibujo/capa.hpp"

namespace pincel {

class Superficie final : public telar::dibujo::Superficie {
 public:
  explicit Superficie(std::unique_ptr<BufferPresentacion> buffer) : buffer_ventana(std::move(buffer)) {}

  MascaraRecorte mascara_recorte{1, 1};
  std::deque<std::vector<telar::dibujo::CapaDibujo>> capas_previas;  // la más nueva delante
  std::unique_ptr<BufferPresentacion> buffer_ventana;
  telar::dibujo::Color color_fondo{0, 0, 0, 1};
  std::uint8_t edad_maxima = 0;
};

}  // namespace pincel
