#pragma once
// Dónde están las fuentes del sistema. En Linux las busca fontconfig; en
// Windows se leen con FreeType las carpetas de fuentes del sistema y del
// usuario. El motor de texto solo pide caras por familia y peso y, para un
// carácter que su fuente no tiene, caras de respaldo que lo tengan.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "telar/dibujo/texto.hpp"

namespace telar::escritura {

// Una cara de un archivo de fuente.
struct CaraSistema {
  std::string ruta;
  std::uint32_t indice = 0;
  std::string familia;
  std::uint16_t peso = 400;
  bool cursiva = false;
  bool operator==(const CaraSistema&) const = default;
};

class FuentesSistema {
 public:
  virtual ~FuentesSistema() = default;
  // Caras para la fuente pedida, la mejor primero. "sans-serif" y
  // "monospace" son las familias genéricas del sistema.
  virtual std::vector<CaraSistema> candidatas(const dibujo::Fuente& fuente) = 0;
  // Caras que tienen el carácter, la mejor primero.
  virtual std::vector<CaraSistema> respaldos(char32_t caracter, const dibujo::Fuente& fuente) = 0;
};

// Las del sistema en que corre el programa (fontconfig o las carpetas de
// Windows).
std::unique_ptr<FuentesSistema> fuentes_del_sistema();

// Las de unas carpetas, leídas con FreeType: cada archivo se abre una vez
// para saber su familia, peso y estilo. Un archivo que FreeType no lee se
// omite con una línea de registro, y sin ninguna cara también se registra.
// `sans` y `mono` son las familias que hacen de genéricas; si no están, las
// sustituye la familia de su clase (sans-serif o monoespaciada, según la
// tabla OS/2) más parecida, y se registra cuál. `respaldo`, las que se
// prueban, en orden, para los caracteres que falten (después, cualquier otra
// de las carpetas, las sans-serif primero).
struct NombresGenericos {
  std::string sans;
  std::string mono;
  std::vector<std::string> respaldo;
};
std::unique_ptr<FuentesSistema> fuentes_de_carpetas(std::vector<std::string> carpetas, NombresGenericos nombres);

}  // namespace telar::escritura
