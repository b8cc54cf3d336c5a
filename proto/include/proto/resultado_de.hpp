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

namespace proto {

template <class T, class E>
class [[nodiscard]] ResultadoDe {
 public:
  ResultadoDe(T valor) : v_(std::in_place_index<0>, std::move(valor)) {}
  ResultadoDe(E error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& valor() & { assert(ok()); return std::get<0>(v_); }
  const T& valor() const& { assert(ok()); return std::get<0>(v_); }
  T&& valor() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T* operator->() { return &valor(); }
  const T* operator->() const { return &valor(); }
  T& operator*() & { return valor(); }
  const T& operator*() const& { return valor(); }
  T&& operator*() && { return std::move(*this).valor(); }

  const E& error() const& { assert(!ok()); return std::get<1>(v_); }
  E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

  // El mismo resultado como `tavro::Resultado<T>`.
  tavro::Resultado<T> a_resultado() && {
    if (ok()) return std::move(*this).valor();
    return std::move(*this).error().a_error();
  }
  // El error, si lo hay, envuelto en el contexto del llamador.
  tavro::Resultado<T> contexto(std::string_view texto) && {
    if (ok()) return std::move(*this).valor();
    return std::move(*this).error().a_error().contexto(std::string(texto));
  }

 private:
  std::variant<T, E> v_;
};

}  // namespace proto
