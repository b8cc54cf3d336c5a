#pragma once
// El error de la gramática de órdenes y el resultado que lo lleva. Lo comparten
// el analizador de la línea de órdenes y los de valores (versión, IPv4,
// cambios de política).

#include <cstdint>
#include <string>
#include <utility>

#include "proto/orden.hpp"
#include "proto/resultado_de.hpp"
#include "tavro/error.hpp"

namespace proto {

class ErrorArgumentos {
 public:
  enum class Tipo : std::uint8_t {
    OrdenDesconocida,   // las palabras que no nombran ninguna orden
    OpcionDesconocida,  // la palabra entera, con sus "--"
    FaltaValor,         // la opción
    Repetida,           // la opción
    Valor,              // un mensaje fijo de un analizador de valores
    Regla,              // el texto de un lado o servicio de regla que falló
  };

  static ErrorArgumentos orden_desconocida(std::string palabras);
  static ErrorArgumentos opcion_desconocida(std::string palabra);
  static ErrorArgumentos falta_valor(Opcion opcion);
  static ErrorArgumentos repetida(Opcion opcion);
  static ErrorArgumentos valor(std::string mensaje);
  static ErrorArgumentos regla(std::string mensaje);

  Tipo tipo() const { return tipo_; }
  // Las palabras o el mensaje; vacío en `FaltaValor` y `Repetida`.
  const std::string& contenido() const { return contenido_; }
  // La opción de `FaltaValor` y `Repetida`.
  Opcion opcion() const { return opcion_; }

  // El texto que ve la persona.
  std::string texto() const;
  // La variante y su contenido: `FaltaValor(Dias)`, `OrdenDesconocida("red foo")`.
  std::string depuracion() const;
  // Como valor de error del programa, con la categoría de entrada inválida.
  tavro::Error a_error() const;

  friend bool operator==(const ErrorArgumentos& a, const ErrorArgumentos& b) {
    return a.tipo_ == b.tipo_ && a.contenido_ == b.contenido_ && a.opcion_ == b.opcion_;
  }

 private:
  ErrorArgumentos(Tipo tipo, std::string contenido, Opcion opcion)
      : tipo_(tipo), contenido_(std::move(contenido)), opcion_(opcion) {}
  Tipo tipo_;
  std::string contenido_;
  Opcion opcion_;
};

// Un valor analizado o el primer `ErrorArgumentos` que se encontró.
template <class T>
using ResultadoArgumentos = ResultadoDe<T, ErrorArgumentos>;

}  // namespace proto
