#pragma once
// El renderizador de una ventana: la pila de capas del cuadro de imagen que
// se construye, las cachés de glifos, SVG y maquetación, y la pasada de
// dibujo que pinta las capas dentro de los rectángulos dañados.

#include <memory>
#include <span>
#include <vector>

#include "engine/raster.hpp"
#include "telar/dibujo/renderizador.hpp"
#include "text/fuentes.hpp"
#include "text/glifos.hpp"
#include "vector/cache_svg.hpp"

namespace pincel {

using telar::dibujo::CapaDibujo;
using telar::dibujo::Vista;

class Renderizador final : public telar::dibujo::Renderizador {
 public:
  Renderizador(telar::dibujo::Fuente fuente, float tamano, MotorTexto& motor);

  telar::dibujo::PilaCapas& pila() override { return pila_; }
  std::span<const CapaDibujo> capas() const { return pila_.capas(); }
  std::pair<std::uint32_t, std::uint32_t> dimensiones_svg(const ManejadorSvg& svg) override {
    return svg_.dimensiones(svg);
  }
  telar::dibujo::Presentado presentar(telar::dibujo::Superficie& superficie, const Vista& vista, Color fondo,
                                      const std::function<void()>& antes_de_mostrar,
                                      bool mostrar_sin_danos = true) override;
  std::vector<std::uint8_t> captura(const Vista& vista, Color fondo) override;

  // Limpia cada rectángulo dañado (lógico) con el fondo y pinta encima las
  // capas del cuadro recortadas a él; al final recorta las cachés.
  void dibujar(MapaPixeles& pixeles, MascaraRecorte& mascara, float escala, std::span<const Rectangulo> danos,
               const Color& fondo);

  const telar::dibujo::Fuente& fuente_por_defecto() const { return fuente_; }
  float tamano_por_defecto() const { return tamano_; }
  CacheGlifos& glifos() { return glifos_; }
  CacheSvg& svg() { return svg_; }

 private:
  void dibujar_capa(const CapaDibujo& capa, const Rectangulo& recorte, MapaPixeles& pixeles,
                    MascaraRecorte& mascara, float escala);
  void dibujar_texto(const telar::dibujo::TextoCapa& texto, const Transformacion& t, const Rectangulo& recorte,
                     MapaPixeles& pixeles, MascaraRecorte& mascara);
  void glifos_con_cerrojo(const BufferTexto& buffer, float x, float y, const Color& color, MapaPixeles& pixeles,
                          Mascara mascara, const Transformacion& t);

  telar::dibujo::Fuente fuente_;
  float tamano_;
  MotorTexto& motor_;
  telar::dibujo::PilaCapas pila_;
  std::unique_ptr<telar::dibujo::CacheTexto> textos_;
  FuentesFreeType fuentes_;
  CacheGlifos glifos_;
  CacheSvg svg_;
};

}  // namespace pincel
