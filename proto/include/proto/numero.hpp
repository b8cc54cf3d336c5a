#pragma once
// Números decimales sin signo como los escribe una persona: un "+" opcional y
// dígitos, sin blancos. Los fallos llevan el motivo, cuyo texto algunas
// órdenes dan como causa.

#include <cstdint>
#include <optional>
#include <string_view>

namespace proto {

enum class FalloNumero : std::uint8_t {
  Vacio,           // ni un dígito
  DigitoInvalido,  // un byte que no es dígito (o un signo solo)
  Demasiado,       // pasa del máximo
};

struct NumeroLeido {
  std::uint64_t valor = 0;
  std::optional<FalloNumero> fallo;
  bool ok() const { return !fallo.has_value(); }
};

// Lee `texto` entero como número de 0 a `maximo`. Los dígitos se leen en
// orden, así que en "99999x" con máximo 65535 gana el desbordamiento.
NumeroLeido leer_decimal(std::string_view texto, std::uint64_t maximo);

// El texto del motivo: "cannot parse integer from empty string",
// "invalid digit found in string" o "number too large to fit in target type".
std::string_view texto_de_fallo(FalloNumero fallo);

}  // namespace proto
