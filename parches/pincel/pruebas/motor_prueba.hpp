#pragma once
// Apoyo de las pruebas: un motor de texto mínimo sobre FreeType con las
// fuentes DejaVu del sistema (paquete fonts-dejavu-core), que maqueta cada
// línea de izquierda a derecha con los avances de los glifos, sin modelado.
// Basta para que los renders sean estables; el motor de verdad es el del
// conjunto de herramientas.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "telar/dibujo/texto.hpp"

namespace pincel::prueba {

inline constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class MotorPrueba final : public telar::dibujo::MotorTexto {
 public:
  MotorPrueba();
  ~MotorPrueba() override;

  bool tomar_escritura() override {
    cerrojo_.lock();
    ++escrituras;
    return true;
  }
  void soltar_escritura() override { cerrojo_.unlock(); }
  void cargar_fuente(std::span<const std::uint8_t> bytes) override;
  std::optional<telar::dibujo::DatosFuente> datos_fuente(telar::dibujo::IdFuente id) override;
  std::unique_ptr<telar::dibujo::CacheTexto> crear_cache_texto() override;

  // Un búfer de una línea por cada línea del texto, en la fuente `indice`.
  telar::dibujo::BufferTexto maquetar(const std::string& texto, float tamano, float alto_linea,
                                      std::size_t indice = 0);
  float ancho(const telar::dibujo::BufferTexto& b) const;

  int escrituras = 0;
  std::size_t entradas_cache_texto = 0;  // las de la última caché creada, tras su recorte

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::shared_mutex cerrojo_;
};

}  // namespace pincel::prueba
