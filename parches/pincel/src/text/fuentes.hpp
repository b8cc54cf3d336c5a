#pragma once
// El rasterizador de glifos: FreeType sobre los bytes de las fuentes que el
// motor de texto cargó. Cada fuente se abre una vez y queda abierta mientras
// viva el renderizador; una que FreeType no puede abrir se recuerda como
// fallida y sus glifos no se dibujan.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "telar/dibujo/texto.hpp"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace pincel {

using telar::dibujo::IdFuente;
using telar::dibujo::MotorTexto;

enum class TipoImagenGlifo : std::uint8_t { MascaraAlfa, MascaraSubpixel, Color };

struct ImagenGlifo {
  std::int32_t izquierda = 0, arriba = 0;
  std::uint32_t ancho = 0, alto = 0;
  TipoImagenGlifo tipo = TipoImagenGlifo::MascaraAlfa;
  // Máscara alfa: un byte por píxel. Color: cuatro por píxel, r, g, b, a
  // con alfa recto.
  std::vector<std::uint8_t> bytes;
};

// Banderas que el motor de texto puede poner en un glifo.
inline constexpr std::uint32_t kNegritaSintetica = 1u << 0;
inline constexpr std::uint32_t kCursivaSintetica = 1u << 1;

class FuentesFreeType {
 public:
  FuentesFreeType();
  ~FuentesFreeType();
  FuentesFreeType(const FuentesFreeType&) = delete;
  FuentesFreeType& operator=(const FuentesFreeType&) = delete;

  // El glifo `glifo` de la fuente a `tamano` píxeles, desplazado `desfase_x`
  // píxeles (de 0 a 1) a la derecha. Nada si no hay imagen.
  std::optional<ImagenGlifo> rasterizar(MotorTexto& motor, IdFuente fuente, std::uint16_t glifo, float tamano,
                                        float desfase_x, std::uint32_t banderas);

 private:
  FT_Face cara(MotorTexto& motor, IdFuente fuente);
  FT_Library biblioteca_ = nullptr;
  std::unordered_map<IdFuente, FT_Face> caras_;  // nullptr: no se pudo abrir
};

}  // namespace pincel
