/*
 * Turns bytes into words and back through one table of 256 entries, where a word's index is its
 * byte. Encoding indexes the table directly; decoding uses a reverse map, lowercasing first when
 * the text was typed. A backup carries two check bytes computed from the seed, and reading it
 * computes them again and compares. For confirmation, expected and typed words become the same
 * kind of list, so the two compare with ==.
 */
#include "gestion/palabras.hpp"

#include <algorithm>
#include <cassert>
#include <fmt/format.h>
#include <unordered_map>

#include "identidad/derivaciones.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/unicode.hpp"

namespace tavro::gestion {

namespace {

// Built on the first call and shared afterwards. The keys are views of the table's literals, which
// live as long as the program.
const std::unordered_map<std::string_view, std::uint8_t>& indice() {
  static const auto mapa = [] {
    std::unordered_map<std::string_view, std::uint8_t> m;
    for (std::size_t i = 0; i < LISTA_DE_PALABRAS.size(); ++i) m.emplace(LISTA_DE_PALABRAS[i], static_cast<std::uint8_t>(i));
    return m;
  }();
  return mapa;
}

// Minúsculas para buscar en la lista. Las palabras son ASCII, así que solo
// cuentan los escalares cuya minúscula es ASCII: A–Z y el signo de kelvin
// (U+212A, cuya minúscula es «k»). Los demás no pueden formar una palabra.
std::string minusculas(std::string_view t) {
  std::string r;
  r.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    // siguiente moves i past one scalar, so antes marks where its bytes begin and the last branch
    // can copy them unchanged.
    const std::size_t antes = i;
    const char32_t c = unicode::siguiente(t, i);
    if (c >= 'A' && c <= 'Z') r.push_back(static_cast<char>(c - 'A' + 'a'));
    else if (c == 0x212A) r.push_back('k');
    else r.append(t.substr(antes, i - antes));
  }
  return r;
}

}  // namespace

std::optional<std::uint8_t> byte_exacto(std::string_view palabra) {
  const auto& m = indice();
  const auto it = m.find(palabra);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint8_t> byte_de_palabra(std::string_view palabra) { return byte_exacto(minusculas(palabra)); }

std::string huella_en_palabras(std::span<const std::uint8_t, 32> equipo) {
  const auto b = identidad::bytes_de_huella(equipo);
  return fmt::format("{} {} {} {}", LISTA_DE_PALABRAS[b[0]], LISTA_DE_PALABRAS[b[1]], LISTA_DE_PALABRAS[b[2]],
                     LISTA_DE_PALABRAS[b[3]]);
}

std::array<std::uint8_t, 32> llave_a_bytes(std::span<const std::uint8_t, 32> llave) {
  std::array<std::uint8_t, 32> r{};
  std::copy(llave.begin(), llave.end(), r.begin());
  return r;
}

std::vector<std::string_view> respaldo_en_palabras(std::span<const std::uint8_t, 32> semilla) {
  std::vector<std::string_view> r;
  r.reserve(PALABRAS_DE_RESPALDO);
  for (auto b : semilla) r.push_back(LISTA_DE_PALABRAS[b]);
  for (auto b : identidad::comprobacion_de_respaldo(semilla)) r.push_back(LISTA_DE_PALABRAS[b]);
  return r;
}

Resultado<Secreto> llave_de_respaldo(std::string_view texto) {
  // La primera palabra ajena se informa antes de contar las palabras.
  Secreto bytes(PALABRAS_DE_RESPALDO);
  std::size_t n = 0;
  for (auto palabra : unicode::palabras(texto)) {
    const auto b = byte_de_palabra(palabra);
    if (!b) return Error::mensaje(fmt::format("«{}» no es una palabra del respaldo", palabra));
    // Extra words are counted but not stored, so the buffer cannot overflow and the error below
    // reports the real total.
    if (n < bytes.size()) bytes[n] = *b;
    ++n;
  }
  if (n != PALABRAS_DE_RESPALDO) return Error::mensaje(fmt::format("el respaldo tiene 34 palabras (hay {})", n));
  const auto semilla = std::span<const std::uint8_t, 32>(bytes.data(), 32);
  const auto comprobacion = identidad::comprobacion_de_respaldo(semilla);
  if (comprobacion[0] != bytes[32] || comprobacion[1] != bytes[33])
    return Error::mensaje("las palabras no cuadran: revisa el orden y la ortografía");
  // semilla is a view into this buffer, so the comparison must come before the two check bytes are
  // cut off.
  bytes.redimensionar(32);
  return bytes;
}

// The step added to p runs from 1 to 33, so modulo 34 it cannot land on p again. With b0 = 40 and
// b1 = 70, p is 6 and q is 6 + 1 + 4 = 11. With b0 = 33 and b1 = 0, q wraps to 0 and the pair is
// {0, 33}.
std::pair<std::uint8_t, std::uint8_t> posiciones_de_bytes(std::uint8_t b0, std::uint8_t b1) {
  const auto p = static_cast<std::uint8_t>(b0 % 34);
  const auto q = static_cast<std::uint8_t>((p + 1 + (b1 % 33)) % 34);
  return {std::min(p, q), std::max(p, q)};
}

std::pair<std::uint8_t, std::uint8_t> posiciones_a_confirmar() {
  std::array<std::uint8_t, 2> b;
  bytes_al_azar(b);
  return posiciones_de_bytes(b[0], b[1]);
}

std::vector<std::optional<std::uint8_t>> leer_palabras(std::string_view linea) {
  std::vector<std::optional<std::uint8_t>> r;
  // An unknown word keeps its place as an empty entry, so it cannot match a real word or shift the
  // ones after it.
  for (auto palabra : unicode::palabras(linea)) r.push_back(byte_de_palabra(palabra));
  return r;
}

std::vector<std::optional<std::uint8_t>> palabras_en_posiciones(std::span<const std::uint8_t> posiciones,
                                                                std::span<const std::string_view> palabras) {
  std::vector<std::optional<std::uint8_t>> r;
  for (auto p : posiciones) {
    // This check disappears when NDEBUG is defined, so callers must pass positions within
    // palabras.
    assert(p < palabras.size());
    r.push_back(byte_exacto(palabras[p]));
  }
  return r;
}

}  // namespace tavro::gestion
