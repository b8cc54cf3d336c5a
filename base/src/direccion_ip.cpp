/*
 * Converts IP addresses between text, numbers and a shared 16-byte array in network order, where
 * IPv4 uses the first four bytes. Parsing picks the family by looking for a colon and yields
 * nullopt unless the whole text fits. IPv6 parsing splits at "::", reads each side as groups and
 * fills the gap with zeros; printing does the reverse.
 */
#include "tavro/direccion_ip.hpp"

#include <fmt/format.h>

#include <vector>

namespace tavro {

DireccionIp DireccionIp::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  DireccionIp r;
  r.bytes[0] = a; r.bytes[1] = b; r.bytes[2] = c; r.bytes[3] = d;
  return r;
}

DireccionIp DireccionIp::v4_de_numero(std::uint32_t n) {
  // The first octet is the most significant: 0x0a000001 gives 10.0.0.1. numero_v4 is the inverse.
  return v4(static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n));
}

DireccionIp DireccionIp::v6(const std::array<std::uint8_t, 16>& b) {
  DireccionIp r;
  r.familia = Familia::v6;
  r.bytes = b;
  return r;
}

std::uint32_t DireccionIp::numero_v4() const {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         bytes[3];
}

namespace {
// Wants exactly four decimal octets and nothing after them. Reading stops at three digits, so in
// "1234" the leftover 4 fails the check for a dot.
std::optional<DireccionIp> v4_de_texto(std::string_view t) {
  std::array<std::uint8_t, 4> o{};
  std::size_t i = 0;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (i >= t.size() || t[i] != '.') return std::nullopt;
      ++i;
    }
    unsigned v = 0;
    std::size_t cifras = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && cifras < 3) v = v * 10 + unsigned(t[i++] - '0'), ++cifras;
    if (cifras == 0 || v > 255) return std::nullopt;
    o[k] = static_cast<std::uint8_t>(v);
  }
  if (i != t.size()) return std::nullopt;
  return DireccionIp::v4(o[0], o[1], o[2], o[3]);
}

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Grupos de 16 bits separados por ':'; sin '::' ni IPv4 incrustada.
std::optional<std::vector<std::uint16_t>> grupos_v6(std::string_view t) {
  std::vector<std::uint16_t> g;
  // Empty is valid because either side of "::" may be empty; a full address without "::" is then
  // refused for not having eight groups.
  if (t.empty()) return g;
  std::size_t i = 0;
  while (true) {
    unsigned v = 0;
    std::size_t cifras = 0;
    while (i < t.size() && valor_hex(t[i]) >= 0 && cifras < 4) v = v * 16 + unsigned(valor_hex(t[i++])), ++cifras;
    // Rejects a leading or trailing colon and also a second "::", since each leaves a group
    // without digits.
    if (cifras == 0) return std::nullopt;
    g.push_back(static_cast<std::uint16_t>(v));
    if (i == t.size()) return g;
    if (t[i] != ':') return std::nullopt;
    ++i;
  }
}

std::optional<DireccionIp> v6_de_texto(std::string_view t) {
  std::vector<std::uint16_t> todos;
  const auto doble = t.find("::");
  if (doble == std::string_view::npos) {
    auto g = grupos_v6(t);
    if (!g || g->size() != 8) return std::nullopt;
    todos = *g;
  } else {
    auto izq = grupos_v6(t.substr(0, doble));
    auto der = grupos_v6(t.substr(doble + 2));
    // At most seven written groups, so "::" stands for at least one zero group and the resize
    // below never cuts off groups from the left side.
    if (!izq || !der || izq->size() + der->size() > 7) return std::nullopt;
    todos = *izq;
    // For "fe80::1" the left group is padded to seven, then the right one is appended to make
    // eight.
    todos.resize(8 - der->size(), 0);
    todos.insert(todos.end(), der->begin(), der->end());
  }
  std::array<std::uint8_t, 16> b{};
  for (int k = 0; k < 8; ++k) {
    b[2 * k] = static_cast<std::uint8_t>(todos[k] >> 8);
    b[2 * k + 1] = static_cast<std::uint8_t>(todos[k]);
  }
  return DireccionIp::v6(b);
}
}  // namespace

std::optional<DireccionIp> DireccionIp::de_texto(std::string_view texto) {
  if (texto.find(':') != std::string_view::npos) return v6_de_texto(texto);
  return v4_de_texto(texto);
}

std::string DireccionIp::texto() const {
  if (!es_v6()) return fmt::format("{}.{}.{}.{}", bytes[0], bytes[1], bytes[2], bytes[3]);
  std::array<unsigned, 8> g{};
  for (int k = 0; k < 8; ++k) g[k] = (unsigned{bytes[2 * k]} << 8) | bytes[2 * k + 1];
  // La racha de ceros más larga (de al menos dos grupos) se abrevia con "::".
  int mejor = -1, largo_mejor = 0;
  for (int k = 0; k < 8;) {
    if (g[k] != 0) { ++k; continue; }
    int j = k;
    while (j < 8 && g[j] == 0) ++j;
    // Strictly longer, so the first run wins a tie: 2001:db8:0:0:1:0:0:1 prints as
    // 2001:db8::1:0:0:1.
    if (j - k > largo_mejor && j - k >= 2) mejor = k, largo_mejor = j - k;
    k = j;
  }
  std::string s;
  for (int k = 0; k < 8; ++k) {
    if (k == mejor) {
      s += "::";
      // One less than the run, because the loop's own increment skips the last zero.
      k += largo_mejor - 1;
      continue;
    }
    // After "::" the separator is already there.
    if (!s.empty() && s.back() != ':') s += ':';
    s += fmt::format("{:x}", g[k]);
  }
  return s;
}

}  // namespace tavro
