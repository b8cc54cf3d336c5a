#pragma once
// Un cuadro de una capa durante la pasada de dibujo: primero su sombra,
// luego su fondo y luego su borde, con suavizado y dentro del recorte de la
// capa.

#include "engine/raster.hpp"
#include "telar/dibujo/cuadro.hpp"

namespace pincel {

using telar::dibujo::Cuadro;
using telar::dibujo::Fondo;

// `mascara` contiene el recorte de la capa (físico) en este momento.
void dibujar_cuadro(const Cuadro& cuadro, const Fondo& fondo, MapaPixeles& pixeles, MascaraRecorte& mascara,
                    const Rectangulo& recorte_capa, float escala);

// Radios y ancho del borde tal como se trazan: el borde va por el centro de
// su ancho, dentro del cuadro.
struct BordeTrazado {
  Rectangulo rect;
  std::array<float, 4> radios{};
  float ancho = 0;
  bool enmascarar_esquinas = false;
};
// La imagen de la sombra en píxeles físicos: (x, y, ancho, alto).
struct CajaSombra {
  std::uint32_t x = 0, y = 0, ancho = 0, alto = 0;
  bool operator==(const CajaSombra&) const = default;
};
std::optional<CajaSombra> caja_de_sombra(const Cuadro& cuadro, float escala);

std::array<float, 4> radios_de_relleno(const Cuadro& cuadro);
std::optional<BordeTrazado> borde_trazado(const Cuadro& cuadro);

}  // namespace pincel
