#include "invitacion/zbase32.hpp"

namespace tavro::invitacion {

namespace {
constexpr std::string_view ALFABETO = "ybndrfg8ejkmcpqxot1uwisza345h769";
}

std::string a_zbase32(std::span<const std::uint8_t> bytes) {
  std::string r;
  r.reserve((bytes.size() * 8 + 4) / 5);
  std::uint32_t acumulado = 0;
  int bits = 0;
  for (auto b : bytes) {
    acumulado = (acumulado << 8) | b;
    bits += 8;
    while (bits >= 5) {
      r.push_back(ALFABETO[(acumulado >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  if (bits > 0) r.push_back(ALFABETO[(acumulado << (5 - bits)) & 31]);
  return r;
}

std::optional<std::vector<std::uint8_t>> de_zbase32(std::string_view texto) {
  // Un largo de n caracteres lleva n*5 bits; el relleno (n*5 mod 8) debe ser
  // menor de 5, o ese último carácter no lo habría escrito la codificación.
  const std::size_t bits_totales = texto.size() * 5;
  if (bits_totales % 8 >= 5) return std::nullopt;
  std::vector<std::uint8_t> r;
  r.reserve(bits_totales / 8);
  std::uint32_t acumulado = 0;
  int bits = 0;
  for (char c : texto) {
    const auto v = ALFABETO.find(c);
    if (v == std::string_view::npos) return std::nullopt;
    acumulado = (acumulado << 5) | static_cast<std::uint32_t>(v);
    bits += 5;
    if (bits >= 8) {
      r.push_back(static_cast<std::uint8_t>(acumulado >> (bits - 8)));
      bits -= 8;
    }
  }
  if (bits > 0 && (acumulado & ((1u << bits) - 1)) != 0) return std::nullopt;
  return r;
}

}  // namespace tavro::invitacion
