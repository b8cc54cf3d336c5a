#pragma once
// Campos con nombre de un registro. Cada llamada elige la forma de su valor:
// `campo` lo muestra como se muestra a una persona; `campo_dep` en su forma de
// depuración, que entrecomilla y escapa los textos y escribe los opcionales
// como Some(…) o None.

#include <fmt/format.h>

#include <concepts>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tavro::registro {

struct Campo {
  std::string_view nombre;
  std::string valor;
};

// Texto entre comillas con \" \\ \n \r \t \0 y \u{…} para el resto de controles
// (C0, DEL y C1); lo que no es UTF-8, como U+FFFD.
std::string depurar_texto(std::string_view texto);

// Un tipo propio puede dar su forma de depuración con una función libre
// `forma_de_depuracion(const T&) -> std::string` que se halle por ADL.
template <class T>
concept ConFormaDeDepuracion = requires(const T& v) {
  { forma_de_depuracion(v) } -> std::convertible_to<std::string>;
};

template <class T>
std::string depurar(const T& valor);

namespace detalle {
template <class T>
struct EsOpcional : std::false_type {};
template <class T>
struct EsOpcional<std::optional<T>> : std::true_type {};
template <class T>
struct EsVector : std::false_type {};
template <class T, class A>
struct EsVector<std::vector<T, A>> : std::true_type {};
}  // namespace detalle

template <class T>
std::string depurar(const T& valor) {
  if constexpr (ConFormaDeDepuracion<T>) {
    return forma_de_depuracion(valor);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return depurar_texto(std::string_view(valor));
  } else if constexpr (std::is_same_v<T, bool>) {
    return valor ? "true" : "false";
  } else if constexpr (detalle::EsOpcional<T>::value) {
    if (!valor.has_value()) return "None";
    return "Some(" + depurar(*valor) + ")";
  } else if constexpr (detalle::EsVector<T>::value) {
    std::string s = "[";
    for (std::size_t i = 0; i < valor.size(); ++i) {
      if (i > 0) s += ", ";
      s += depurar(valor[i]);
    }
    return s + "]";
  } else {
    // Números, direcciones y demás: su forma de siempre.
    return fmt::format("{}", valor);
  }
}

template <class T>
Campo campo(std::string_view nombre, const T& valor) {
  return Campo{nombre, fmt::format("{}", valor)};
}

template <class T>
Campo campo_dep(std::string_view nombre, const T& valor) {
  return Campo{nombre, depurar(valor)};
}

// El mensaje con sus campos detrás, en el orden declarado: " nombre=valor".
void componer_mensaje(std::string& destino, std::string_view mensaje, std::span<const Campo> campos);

}  // namespace tavro::registro
