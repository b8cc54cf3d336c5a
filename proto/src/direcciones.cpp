/*
 * Converts IPv4 addresses between dotted text and a 32-bit number that holds the first octet in
 * its highest byte. Parsing accepts only the spelling that mostrar_ipv4 writes, so the two undo
 * each other.
 */
#include "proto/direcciones.hpp"

namespace proto {

std::optional<std::uint32_t> analizar_ipv4(std::string_view texto) {
  if (texto.size() > 15) return std::nullopt;
  std::uint32_t direccion = 0;
  for (int octeto = 0; octeto < 4; ++octeto) {
    if (octeto > 0) {
      if (texto.empty() || texto.front() != '.') return std::nullopt;
      texto.remove_prefix(1);
    }
    std::size_t digitos = 0;
    unsigned valor = 0;
    while (digitos < texto.size() && texto[digitos] >= '0' && texto[digitos] <= '9') {
      valor = valor * 10 + static_cast<unsigned>(texto[digitos] - '0');
      // Stopping at a fourth digit keeps valor small enough never to overflow.
      if (++digitos > 3) return std::nullopt;
    }
    if (digitos == 0 || valor > 255) return std::nullopt;
    // "0" passes but "01" does not, so each address has a single spelling.
    if (digitos > 1 && texto.front() == '0') return std::nullopt;
    direccion = (direccion << 8) | valor;
    texto.remove_prefix(digitos);
  }
  if (!texto.empty()) return std::nullopt;
  return direccion;
}

std::string mostrar_ipv4(std::uint32_t direccion) {
  std::string r;
  for (int desplazamiento = 24; desplazamiento >= 0; desplazamiento -= 8) {
    if (!r.empty()) r += '.';
    r += std::to_string((direccion >> desplazamiento) & 0xff);
  }
  return r;
}

}  // namespace proto
