#pragma once
// Un valor o un error de tipo `E`: la parte común de `tavro::Resultado<T>`
// (con `tavro::Error`) y de los resultados con error propio del protocolo.

#include <cassert>
#include <utility>
#include <variant>

namespace tavro {

template <class T, class E>
class ValorOError {
 public:
  ValorOError(T valor) : v_(std::in_place_index<0>, std::move(valor)) {}
  ValorOError(E error) : v_(std::in_place_index<1>, std::move(error)) {}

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

 private:
  std::variant<T, E> v_;
};

}  // namespace tavro
