/*
 * Converts bytes to lowercase hexadecimal and back. The decoder accepts just the form the encoder
 * writes, so each byte string has a single text, and failures are returned as invalid-input
 * errors.
 */
#include "tavro/hex.hpp"

#include <fmt/format.h>

namespace tavro {

namespace {

constexpr char CIFRAS_HEX[] = "0123456789abcdef";

int valor_de_cifra(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string a_hex(std::span<const std::uint8_t> bytes) {
  std::string r;
  r.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    r.push_back(CIFRAS_HEX[b >> 4]);
    r.push_back(CIFRAS_HEX[b & 0x0f]);
  }
  return r;
}

std::string a_hex(std::string_view bytes) {
  // Viewed as unsigned bytes, so that values from 0x80 up do not become negative indexes into the
  // digit table.
  return a_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Resultado<std::vector<std::uint8_t>> de_hex(std::string_view texto) {
  if (texto.size() % 2 != 0)
    return Error::mensaje(fmt::format("texto hexadecimal de largo impar ({})", texto.size()),
                          Categoria::entrada_invalida);
  std::vector<std::uint8_t> r(texto.size() / 2);
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const int v = valor_de_cifra(texto[i]);
    if (v < 0)
      return Error::mensaje(fmt::format("cifra hexadecimal inválida en la posición {}", i),
                            Categoria::entrada_invalida);
    // Even positions set the high half, odd ones add the low half: "7a" gives 0x70, then 0x7a.
    r[i / 2] = static_cast<std::uint8_t>(i % 2 == 0 ? v << 4 : r[i / 2] | v);
  }
  return r;
}

}  // namespace tavro
