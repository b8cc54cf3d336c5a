#pragma once
// `ResultadoDe<T, E>`: un valor o un error propio del protocolo (`E`), que se
// convierte en `tavro::Resultado<T>` cuando el llamador lo envuelve en su
// propio contexto. `E` ofrece `a_error()`.

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tavro/resultado.hpp"
#include "tavro/valor_o_error.hpp"

namespace proto {

template <class T, class E>
class [[nodiscard]] ResultadoDe : public tavro::ValorOError<T, E> {
 public:
  using tavro::ValorOError<T, E>::ValorOError;

  // El mismo resultado como `tavro::Resultado<T>`.
  tavro::Resultado<T> a_resultado() && {
    if (this->ok()) return std::move(*this).valor();
    return std::move(*this).error().a_error();
  }
  // El error, si lo hay, envuelto en el contexto del llamador.
  tavro::Resultado<T> contexto(std::string_view texto) && {
    if (this->ok()) return std::move(*this).valor();
    return std::move(*this).error().a_error().contexto(std::string(texto));
  }
};

}  // namespace proto
