#pragma once
// Un valor de ejemplo de cualquier mensaje con todos sus campos puestos,
// sacado de su lista de campos. Las semillas del fuzzer empiezan así en cada
// campo y cada anidado; cambiando `variante` se recorren las ramas de los
// oneof, que de otro modo solo se alcanzan adivinando su número.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "proto/campos.hpp"

namespace proto::fuzz {

struct Relleno {
  std::size_t variante = 0;       // qué rama de cada oneof: esta, módulo las que tenga
  std::size_t max_variantes = 1;  // el oneof con más ramas que se ha llenado
  std::uint32_t contador = 0;     // cada campo lleva un valor distinto
};

namespace detalle {

template <class T>
concept Mensaje = requires { T::NOMBRE_MENSAJE; };

// Los anidados no se repiten sin fin aunque un mensaje llegara a contenerse.
inline constexpr int kProfundidadMaxima = 8;

// Todas las formas se declaran antes que ninguna: una lista de bytes o de
// mensajes tiene que ver la de su elemento.
template <class M>
void llenar_mensaje(M& m, Relleno& r, int profundidad);
void llenar_valor(Bytes& v, Relleno& r, int profundidad);
template <class T>
void llenar_valor(T& v, Relleno& r, int profundidad);
template <class T>
void llenar_valor(std::optional<T>& v, Relleno& r, int profundidad);
template <class T>
void llenar_valor(std::vector<T>& v, Relleno& r, int profundidad);

inline void llenar_valor(Bytes& v, Relleno& r, int) {
  v = {static_cast<std::uint8_t>(++r.contador), 0x00, 0xFF};
}

// Valores que no caben en un byte de varint y cadenas con letras de más de
// un byte: el fuzzer parte de los caminos largos del códec.
template <class T>
void llenar_valor(T& v, Relleno& r, int profundidad) {
  const std::uint32_t n = ++r.contador;
  if constexpr (std::is_same_v<T, bool>) {
    v = true;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    v = -static_cast<std::int32_t>(n);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    v = 0xF0000000u | n;
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    v = 0x8000000000000000u | n;
  } else if constexpr (std::is_same_v<T, std::string>) {
    v = "ñ" + std::to_string(n);
  } else if constexpr (std::is_enum_v<T>) {
    // Un número cualquiera, con nombre o sin él: el códec guarda los dos.
    v = static_cast<T>(static_cast<std::underlying_type_t<T>>(n));
  } else if constexpr (std::is_same_v<T, Vacio>) {
  } else if constexpr (Mensaje<T>) {
    if (profundidad < kProfundidadMaxima) llenar_mensaje(v, r, profundidad + 1);
  } else {
    static_assert(!sizeof(T), "tipo de campo sin relleno");
  }
}

template <class T>
void llenar_valor(std::optional<T>& v, Relleno& r, int profundidad) {
  llenar_valor(v.emplace(), r, profundidad);
}

// Dos elementos: uno lleno y otro vacío, que también se escribe.
template <class T>
void llenar_valor(std::vector<T>& v, Relleno& r, int profundidad) {
  llenar_valor(v.emplace_back(), r, profundidad);
  if constexpr (std::is_arithmetic_v<T>) {
    llenar_valor(v.emplace_back(), r, profundidad);
  } else {
    v.emplace_back();
  }
}

template <class M, std::uint32_t N, auto Miembro, Forma F>
void llenar_campo(M& m, const Campo<N, Miembro, F>&, Relleno& r, int profundidad) {
  llenar_valor(m.*Miembro, r, profundidad);
}

template <class M, auto Miembro, std::uint32_t... Ns>
void llenar_campo(M& m, const CampoUno<Miembro, Ns...>&, Relleno& r, int profundidad) {
  auto& u = m.*Miembro;
  using U = std::remove_reference_t<decltype(u)>;
  r.max_variantes = std::max(r.max_variantes, U::CUANTAS);
  const std::size_t elegida = r.variante % U::CUANTAS;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    static_cast<void>(((elegida == I ? (llenar_valor(u.template poner_indice<I + 1>(), r, profundidad), true)
                                     : false) ||
                       ...));
  }(std::make_index_sequence<U::CUANTAS>{});
}

template <class M>
void llenar_mensaje(M& m, Relleno& r, int profundidad) {
  std::apply([&](const auto&... c) { (llenar_campo(m, c, r, profundidad), ...); }, M::campos());
}

}  // namespace detalle

// `M` con todos sus campos puestos; `r.variante` elige las ramas de los oneof.
template <class M>
M lleno(Relleno& r) {
  M m{};
  detalle::llenar_mensaje(m, r, 0);
  return m;
}

}  // namespace proto::fuzz
