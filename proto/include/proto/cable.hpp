#pragma once
// Tipos de cable del códec protobuf y el tipo de los campos de bytes.

#include <cstdint>
#include <string_view>
#include <vector>

namespace proto {

// Campos `bytes` y búferes de salida.
using Bytes = std::vector<std::uint8_t>;

enum class TipoCable : std::uint8_t {
  Varint = 0,
  SixtyFourBit = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  ThirtyTwoBit = 5,
};

// El nombre con que los errores de decodificación nombran el tipo de cable.
constexpr std::string_view nombre_tipo_cable(TipoCable t) {
  switch (t) {
    case TipoCable::Varint: return "Varint";
    case TipoCable::SixtyFourBit: return "SixtyFourBit";
    case TipoCable::LengthDelimited: return "LengthDelimited";
    case TipoCable::StartGroup: return "StartGroup";
    case TipoCable::EndGroup: return "EndGroup";
    case TipoCable::ThirtyTwoBit: return "ThirtyTwoBit";
  }
  return "?";
}

// Mensaje sin campos: variantes `Todos`, `Todo` e `Icmp`.
struct Vacio {
  bool operator==(const Vacio&) const = default;
};

}  // namespace proto
