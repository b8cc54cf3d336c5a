#pragma once
// `Uno<E, Ts...>`: un oneof etiquetado. `E` es el enum de sus variantes, con
// `Ninguno` = 0 y una constante por variante en orden (1, 2, ...); la
// variante i guarda un valor de `Ts[i-1]`. Varias variantes pueden llevar el
// mismo tipo, por eso todo acceso va por la etiqueta y nunca por el tipo.

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

namespace proto {

template <class E, class... Ts>
class Uno {
  using Variante = std::variant<std::monostate, Ts...>;

 public:
  template <E e>
  using TipoDe = std::variant_alternative_t<static_cast<std::size_t>(e), Variante>;
  template <std::size_t I>
  using TipoIndice = std::variant_alternative_t<I, Variante>;
  using Etiqueta = E;
  static constexpr std::size_t CUANTAS = sizeof...(Ts);

  Uno() = default;

  E tipo() const { return static_cast<E>(v_.index()); }
  bool puesto() const { return v_.index() != 0; }
  template <E e>
  bool es() const { return v_.index() == static_cast<std::size_t>(e); }

  // Pone la variante `e` con su valor (por omisión, el valor vacío).
  template <E e, class... A>
  TipoDe<e>& poner(A&&... args) {
    return v_.template emplace<static_cast<std::size_t>(e)>(std::forward<A>(args)...);
  }
  void quitar() { v_.template emplace<0>(); }

  // El valor de la variante `e`, o nullptr si hay otra.
  template <E e>
  TipoDe<e>* si() { return std::get_if<static_cast<std::size_t>(e)>(&v_); }
  template <E e>
  const TipoDe<e>* si() const { return std::get_if<static_cast<std::size_t>(e)>(&v_); }

  // El valor de la variante `e`, que debe ser la puesta.
  template <E e>
  TipoDe<e>& de() { assert(es<e>()); return *si<e>(); }
  template <E e>
  const TipoDe<e>& de() const { assert(es<e>()); return *si<e>(); }

  // Para el códec: acceso por posición (1 = primera variante).
  template <std::size_t I>
  auto* por_indice() { return std::get_if<I>(&v_); }
  template <std::size_t I>
  const auto* por_indice() const { return std::get_if<I>(&v_); }
  template <std::size_t I, class... A>
  auto& poner_indice(A&&... args) { return v_.template emplace<I>(std::forward<A>(args)...); }
  std::size_t indice() const { return v_.index(); }

  bool operator==(const Uno&) const = default;

 private:
  Variante v_;
};

}  // namespace proto
