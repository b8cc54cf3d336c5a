#include "identidad/id_equipo.hpp"

#include <algorithm>

#include "identidad/firma.hpp"
#include "tavro/hex.hpp"

namespace tavro::identidad {

namespace {
int valor_base32(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}
}  // namespace

std::string id_completo(std::span<const std::uint8_t, 32> id) { return a_hex(id); }

std::optional<std::array<std::uint8_t, 32>> analizar_id_equipo(std::string_view t) {
  std::array<std::uint8_t, 32> r{};
  bool leido = false;
  if (t.size() == 64) {
    // 64 caracteres que no son hexadecimal en minúscula no pueden ser
    // base32 de 32 bytes (eso son 52), así que aquí se acaba.
    const auto bytes = de_hex(t);
    if (!bytes) return std::nullopt;
    std::copy(bytes->begin(), bytes->end(), r.begin());
    leido = true;
  } else if (t.size() == 52) {
    std::uint32_t acumulado = 0;
    int bits = 0;
    std::size_t n = 0;
    for (char c : t) {
      const int v = valor_base32(c);
      if (v < 0) return std::nullopt;
      acumulado = (acumulado << 5) | static_cast<std::uint32_t>(v);
      bits += 5;
      if (bits >= 8) {
        r[n++] = static_cast<std::uint8_t>(acumulado >> (bits - 8));
        bits -= 8;
      }
    }
    // 52 caracteres son 260 bits: los 4 que sobran deben ser cero.
    if ((acumulado & ((1u << bits) - 1)) != 0) return std::nullopt;
    leido = true;
  }
  if (!leido || !llave_valida(r)) return std::nullopt;
  return r;
}

}  // namespace tavro::identidad
