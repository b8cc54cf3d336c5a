#pragma once
// La frase que protege las llaves cifradas: de la entrada estándar (panel o
// `--frase-stdin`), de `TAVRO_FRASE` o de una pregunta sin eco, por ese orden.

#include <cstddef>
#include <optional>
#include <string_view>

#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace tavro::llave {

// Caracteres (valores escalares Unicode) que exige una frase nueva.
inline constexpr std::size_t LARGO_MINIMO_FRASE = 12;

// De dónde puede venir la frase; las pruebas ponen fuentes propias.
class FuentesFrase {
 public:
  virtual ~FuentesFrase() = default;
  virtual bool por_stdin() = 0;
  // Una línea de la entrada estándar con su final; vacío al final de la entrada.
  virtual Resultado<std::optional<Secreto>> linea_stdin() = 0;
  // `TAVRO_FRASE`, si existe y es texto válido.
  virtual std::optional<Secreto> variable() = 0;
  virtual Resultado<Secreto> preguntar(std::string_view texto) = 0;
};

// Las fuentes reales del proceso.
FuentesFrase& fuentes_del_proceso();

// `crear`: la frase protegerá una llave nueva (largo mínimo y, en la
// pregunta, repetición).
Resultado<Secreto> leer_frase(bool crear, FuentesFrase& fuentes);
inline Resultado<Secreto> leer_frase(bool crear) { return leer_frase(crear, fuentes_del_proceso()); }

// Valores escalares de un texto UTF-8.
std::size_t caracteres(std::span<const std::uint8_t> utf8);

}  // namespace tavro::llave
