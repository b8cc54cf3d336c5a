#pragma once
// La lista de campos de un mensaje: cada mensaje la declara una vez en
// `campos()` y de ella salen el largo, la codificación y la decodificación.
//
//   static constexpr auto campos() {
//     return std::tuple{proto::campo<1, &Rango::desde>("desde"),
//                       proto::campo<2, &Rango::hasta>("hasta")};
//   }
//
// El tipo del miembro decide la clase del campo: uint32_t, uint64_t,
// int32_t y los enums con nombre sobre int32_t (int32 y enums, abiertos), bool, std::string (UTF-8), Bytes,
// std::optional<std::string> (cadena con presencia), std::optional<M>
// (mensaje), std::vector de cualquiera de ellos (los números van
// empaquetados) y `Uno` (oneof). `fijo32` marca un uint32_t de 4 bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>

#include "proto/cable.hpp"
#include "proto/error_decodificacion.hpp"
#include "proto/uno.hpp"

namespace proto {

enum class Forma : std::uint8_t { natural, fijo32 };

template <std::uint32_t N, auto Miembro, Forma F>
struct Campo {
  static constexpr std::uint32_t NUMERO = N;
  static constexpr auto MIEMBRO = Miembro;
  static constexpr Forma FORMA = F;
  std::string_view nombre;
};

// Un oneof: `Ns` son los números de sus variantes, en el orden de su enum.
template <auto Miembro, std::uint32_t... Ns>
struct CampoUno {
  static constexpr auto MIEMBRO = Miembro;
  std::string_view nombre;
};

template <std::uint32_t N, auto Miembro>
constexpr Campo<N, Miembro, Forma::natural> campo(std::string_view nombre) {
  return {nombre};
}
template <std::uint32_t N, auto Miembro>
constexpr Campo<N, Miembro, Forma::fijo32> fijo32(std::string_view nombre) {
  return {nombre};
}
template <auto Miembro, std::uint32_t... Ns>
constexpr CampoUno<Miembro, Ns...> uno(std::string_view nombre) {
  return {nombre};
}

namespace detalle {
struct Lectura;
}

}  // namespace proto

// Las cuatro operaciones de todo mensaje, más las dos que usa el códec para
// los mensajes anidados. Se definen en las fuentes con TAVRO_PROTO_DEFINIR.
#define TAVRO_PROTO_MENSAJE(T)                                                          \
  static constexpr std::string_view NOMBRE_MENSAJE = #T;                                \
  /* Largo exacto de la codificación. */                                                \
  std::size_t largo() const;                                                            \
  /* Añade la codificación al final de `destino`. */                                    \
  void codificar(::proto::Bytes& destino) const;                                        \
  /* Un búfer nuevo de exactamente `largo()` bytes con la codificación. */              \
  ::proto::Bytes a_bytes() const;                                                       \
  /* Todo `datos` es un mensaje; vacío es el mensaje con todo a cero. */                \
  static ::proto::Decodificado<T> decodificar(std::span<const std::uint8_t> datos);     \
  std::uint8_t* escribir_en(std::uint8_t* p) const;                                     \
  bool fundir_desde(::proto::detalle::Lectura& lectura, const std::uint8_t* limite,     \
                    int presupuesto);                                                   \
  bool operator==(const T&) const = default
