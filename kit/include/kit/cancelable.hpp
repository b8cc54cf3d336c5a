#pragma once
// Lo que da una espera del kit: su valor, o la marca de que se canceló. Una
// espera se cancela cuando la abandona quien la lanzó: venció el plazo que la
// envolvía (`con_plazo`) u otra rama de una espera compuesta ganó antes. La
// marca es un valor y no una excepción: quien la recibe deja lo que hacía y
// vuelve, sin tomar nada (las esperas del kit no consumen nada al cancelarse).

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>

namespace kit {

struct Cancelada {
  friend bool operator==(Cancelada, Cancelada) = default;
};
inline constexpr Cancelada cancelada{};

template <class T>
inline constexpr bool es_opcional_v = false;
template <class T>
inline constexpr bool es_opcional_v<std::optional<T>> = true;

template <class T>
class [[nodiscard]] Cancelable {
 public:
  Cancelable(Cancelada) {}
  Cancelable(T valor) : v_(std::move(valor)) {}
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, Cancelada> &&
             !std::is_same_v<std::remove_cvref_t<U>, Cancelable>)
  Cancelable(U&& valor) : v_(std::in_place, std::forward<U>(valor)) {}

  bool cancelada() const { return !v_.has_value(); }
  // Con un valor que ya se lee como verdadero o falso (el `bool` de `enviar`,
  // el `optional` de `recibir`), `if (!r)` diría solo si se canceló y
  // parecería mirar el valor: ahí hay que escribir `r.cancelada()` o `*r`.
  explicit operator bool() const
    requires(!std::is_same_v<T, bool> && !es_opcional_v<T>)
  {
    return v_.has_value();
  }

  T& operator*() & { assert(v_); return *v_; }
  const T& operator*() const& { assert(v_); return *v_; }
  T&& operator*() && { assert(v_); return std::move(*v_); }
  T* operator->() { assert(v_); return &*v_; }
  const T* operator->() const { assert(v_); return &*v_; }

  friend bool operator==(const Cancelable&, const Cancelable&) = default;

 private:
  std::optional<T> v_;
};

// Una espera sin valor: terminó, o se canceló.
template <>
class [[nodiscard]] Cancelable<void> {
 public:
  Cancelable() = default;
  Cancelable(Cancelada) : cancelada_(true) {}

  bool cancelada() const { return cancelada_; }
  explicit operator bool() const { return !cancelada_; }

  friend bool operator==(const Cancelable&, const Cancelable&) = default;

 private:
  bool cancelada_ = false;
};

}  // namespace kit
