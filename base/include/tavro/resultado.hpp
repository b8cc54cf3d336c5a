#pragma once
// `Resultado<T>`: un valor o un `Error`. C++20 no trae std::expected.

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "tavro/error.hpp"
#include "tavro/valor_o_error.hpp"

namespace tavro {

template <class T>
class [[nodiscard]] Resultado : public ValorOError<T, Error> {
  static_assert(!std::is_same_v<T, Error>);
  using Base = ValorOError<T, Error>;

 public:
  using Base::Base;
  template <class U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, Error> &&
             !std::is_same_v<std::remove_cvref_t<U>, Resultado>)
  Resultado(U&& valor) : Base(T(std::forward<U>(valor))) {}

  // Añade un contexto al error, si lo hay.
  Resultado contexto(std::string texto) && {
    if (this->ok()) return std::move(*this);
    return std::move(*this).error().contexto(std::move(texto));
  }
};

template <>
class [[nodiscard]] Resultado<void> {
 public:
  Resultado() = default;
  Resultado(Error error) : e_(std::move(error)) {}

  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const& { assert(!ok()); return *e_; }
  Error&& error() && { assert(!ok()); return std::move(*e_); }

  Resultado contexto(std::string texto) && {
    if (ok()) return {};
    return std::move(*e_).contexto(std::move(texto));
  }

 private:
  std::optional<Error> e_;
};

using Hecho = Resultado<void>;

}  // namespace tavro

// Propaga el error de una expresión `Resultado`; si va bien, deja el valor en
// `destino` (que puede ser una declaración: `TAVRO_PROBAR(auto x, f())`).
#define TAVRO_CONCAT_(a, b) a##b
#define TAVRO_CONCAT(a, b) TAVRO_CONCAT_(a, b)
#define TAVRO_PROBAR(destino, expr) TAVRO_PROBAR_(TAVRO_CONCAT(tavro_r_, __LINE__), destino, expr)
#define TAVRO_PROBAR_(tmp, destino, expr) \
  auto tmp = (expr);                       \
  if (!tmp.ok()) return std::move(tmp).error(); \
  destino = std::move(tmp).valor()
// Propaga el error de una expresión `Resultado<void>`.
#define TAVRO_COMPROBAR(expr)                          \
  do {                                                 \
    auto tavro_r_c_ = (expr);                          \
    if (!tavro_r_c_.ok()) return std::move(tavro_r_c_).error(); \
  } while (0)

// Lo mismo dentro de una corrutina (con `co_return`).
#define TAVRO_CO_PROBAR(destino, expr) TAVRO_CO_PROBAR_(TAVRO_CONCAT(tavro_r_, __LINE__), destino, expr)
#define TAVRO_CO_PROBAR_(tmp, destino, expr) \
  auto tmp = (expr);                          \
  if (!tmp.ok()) co_return std::move(tmp).error(); \
  destino = std::move(tmp).valor()
#define TAVRO_CO_COMPROBAR(expr)                          \
  do {                                                    \
    auto tavro_r_c_ = (expr);                             \
    if (!tavro_r_c_.ok()) co_return std::move(tavro_r_c_).error(); \
  } while (0)
