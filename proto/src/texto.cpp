#include "proto/texto.hpp"

#include <array>

namespace proto {

namespace {

// Las codificaciones UTF-8 de los blancos que no son ASCII.
constexpr std::array<std::string_view, 19> BLANCOS_UNICODE = {
    "\xC2\x85",      // U+0085
    "\xC2\xA0",      // U+00A0
    "\xE1\x9A\x80",  // U+1680
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A",  // U+2000 a U+200A
    "\xE2\x80\xA8",  // U+2028
    "\xE2\x80\xA9",  // U+2029
    "\xE2\x80\xAF",  // U+202F
    "\xE2\x81\x9F",  // U+205F
    "\xE3\x80\x80",  // U+3000
};

bool blanco_ascii(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Bytes del blanco con que empieza (o acaba) el texto; 0 si no hay.
std::size_t blanco_al_inicio(std::string_view t) {
  if (!t.empty() && blanco_ascii(t.front())) return 1;
  for (std::string_view b : BLANCOS_UNICODE) {
    if (t.starts_with(b)) return b.size();
  }
  return 0;
}

std::size_t blanco_al_final(std::string_view t) {
  if (!t.empty() && blanco_ascii(t.back())) return 1;
  // Un byte inicial de UTF-8 nunca es de continuación, así que el sufijo es
  // un carácter entero.
  for (std::string_view b : BLANCOS_UNICODE) {
    if (t.ends_with(b)) return b.size();
  }
  return 0;
}

constexpr char HEX[] = "0123456789abcdef";

}  // namespace

std::string_view recortar(std::string_view texto) {
  while (const std::size_t n = blanco_al_inicio(texto)) texto.remove_prefix(n);
  while (const std::size_t n = blanco_al_final(texto)) texto.remove_suffix(n);
  return texto;
}

std::string minusculas_ascii(std::string_view texto) {
  std::string r(texto);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

std::string a_hex(std::span<const std::uint8_t> bytes) {
  std::string r;
  r.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    r += HEX[b >> 4];
    r += HEX[b & 0x0f];
  }
  return r;
}

std::string a_hex(std::string_view bytes) {
  return a_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size()));
}

}  // namespace proto
