/*
 * Converts SIDs between text and bytes with portable code and maps Unix ids to SIDs. The binary
 * form is a revision byte, a count byte, six authority bytes in big-endian order and four
 * little-endian bytes per subauthority. The parser builds those bytes and hands them to
 * Sid::copiar, where sid_valido has the last word, so parsed text and raw memory pass the same
 * check.
 */
#include "tavro_windows/cuentas.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "tavro_windows/textos.hpp"

namespace tavro::windows {

namespace {
constexpr std::size_t MAX_SUBAUTORIDADES = 15;

Error mal_formado() { return Error::mensaje(std::string(textos::SID_MAL_FORMADO), Categoria::datos_invalidos); }

template <class T>
bool leer_numero(std::string_view t, T& valor, int base = 10) {
  // Empty text, leftover characters and values too big for T all fail; 4294967296 does not fit a
  // 32-bit subauthority.
  if (t.empty()) return false;
  const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), valor, base);
  return ec == std::errc() && fin == t.data() + t.size();
}
}  // namespace

bool operator==(const Sid& a, const Sid& b) {
  return a.largo_ == b.largo_ && std::memcmp(a.datos(), b.datos(), a.largo_) == 0;
}

Resultado<Sid> Sid::copiar(const void* datos, std::size_t disponibles) {
  // Two bytes must be readable before the count in the second one can be used.
  if (datos == nullptr || disponibles < 2) return mal_formado();
  const auto* bytes = static_cast<const std::uint8_t*>(datos);
  const std::size_t n = bytes[1];
  // The size comes from the count, and extra bytes available are ignored. With n = 3 it is 20
  // bytes, held in 1 + 2 = 3 eight-byte words.
  const std::size_t largo = 8 + 4 * n;
  if (disponibles < largo) return mal_formado();
  Sid sid;
  sid.palabras_.assign(1 + (n + 1) / 2, 0);
  std::memcpy(sid.palabras_.data(), bytes, largo);
  sid.largo_ = largo;
  if (!sid_valido(sid.bytes())) return mal_formado();
  return sid;
}

std::string Sid::texto_o_vacio() const {
  auto texto = a_texto();
  return texto.ok() ? std::move(texto).valor() : std::string();
}

bool sid_portable_valido(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || bytes[0] != 1) return false;
  const std::size_t n = bytes[1];
  return n <= MAX_SUBAUTORIDADES && bytes.size() == 8 + 4 * n;
}

Resultado<Sid> sid_de_texto_portable(std::string_view texto) {
  auto invalido = [&] {
    return Error::mensaje(std::string(textos::SID_INVALIDO) + std::string(texto), Categoria::entrada_invalida);
  };
  std::vector<std::string_view> partes;
  for (std::size_t inicio = 0;;) {
    const std::size_t guion = texto.find('-', inicio);
    // With no hyphen left, npos serves as the length and takes the rest. A trailing hyphen leaves
    // an empty last part, which leer_numero rejects.
    partes.push_back(texto.substr(inicio, guion == std::string_view::npos ? guion : guion - inicio));
    if (guion == std::string_view::npos) break;
    inicio = guion + 1;
  }
  if (partes.size() < 3 || (partes[0] != "S" && partes[0] != "s") || partes[1] != "1") return invalido();
  std::uint64_t autoridad = 0;
  const auto a = partes[2];
  const bool hex = a.size() > 2 && a[0] == '0' && (a[1] == 'x' || a[1] == 'X');
  // The authority has six bytes, so any bit from 48 up is an error.
  if (!(hex ? leer_numero(a.substr(2), autoridad, 16) : leer_numero(a, autoridad)) || autoridad >> 48 != 0)
    return invalido();
  const std::size_t n = partes.size() - 3;
  if (n > MAX_SUBAUTORIDADES) return invalido();
  std::vector<std::uint8_t> bytes(8 + 4 * n, 0);
  bytes[0] = 1;
  bytes[1] = static_cast<std::uint8_t>(n);
  // Highest byte first: authority 5 ends up in byte 7.
  for (int i = 0; i < 6; ++i) bytes[2 + i] = static_cast<std::uint8_t>(autoridad >> (8 * (5 - i)));
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t sub = 0;
    if (!leer_numero(partes[3 + i], sub)) return invalido();
    for (int k = 0; k < 4; ++k) bytes[8 + 4 * i + k] = static_cast<std::uint8_t>(sub >> (8 * k));
  }
  return Sid::copiar(bytes.data(), bytes.size());
}

// Needs bytes already validated, as it reads the header and the counted subauthorities without
// checking the size.
std::string texto_de_sid_portable(std::span<const std::uint8_t> bytes) {
  std::uint64_t autoridad = 0;
  for (int i = 0; i < 6; ++i) autoridad = (autoridad << 8) | bytes[2 + i];
  std::string salida = "S-1-";
  // An authority that does not fit in 32 bits is written as twelve hex digits: 2^32 becomes
  // 0x000100000000.
  if (autoridad >> 32 != 0) {
    char hex[20];
    std::snprintf(hex, sizeof hex, "0x%012llX", static_cast<unsigned long long>(autoridad));
    salida += hex;
  } else {
    salida += std::to_string(autoridad);
  }
  for (std::size_t i = 0; i < bytes[1]; ++i) {
    std::uint32_t sub = 0;
    for (int k = 3; k >= 0; --k) sub = (sub << 8) | bytes[8 + 4 * i + k];
    salida += '-';
    salida += std::to_string(sub);
  }
  return salida;
}

Sid sid_de_usuario_unix(std::uint32_t uid) {
  // Uid 0 becomes the system account; uid 1000 becomes S-1-22-1-1000. Such text always parses, so
  // the result is unwrapped directly.
  const std::string texto = uid == 0 ? std::string(SID_SISTEMA) : "S-1-22-1-" + std::to_string(uid);
  return sid_de_texto_portable(texto).valor();
}

Sid sid_de_grupo_unix(std::uint32_t gid) {
  return sid_de_texto_portable("S-1-22-2-" + std::to_string(gid)).valor();
}

}  // namespace tavro::windows
