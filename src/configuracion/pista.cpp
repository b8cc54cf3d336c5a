/*
 * Turns the two parts of a hint, an id and a socket address, from text into binary values. Neither
 * reader keeps state or returns a partial result: the first bad character or missing piece ends
 * the parse with an error of category entrada_invalida. The id reader picks its encoding by length
 * alone, and the address reader picks its IP family by a leading bracket.
 */
#include "configuracion/pista.hpp"

#include "proto/direcciones.hpp"
#include "proto/numero.hpp"

namespace tavro {

namespace {

Error invalida(std::string texto) { return Error::mensaje(std::move(texto), Categoria::entrada_invalida); }

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int valor_base32(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}

}  // namespace

Resultado<std::array<std::uint8_t, 32>> leer_id_de_equipo(std::string_view t) {
  std::array<std::uint8_t, 32> r{};
  if (t.size() == 64) {
    for (std::size_t i = 0; i < 32; ++i) {
      const int a = valor_hex(t[2 * i]), b = valor_hex(t[2 * i + 1]);
      if (a < 0 || b < 0) return invalida("carácter hexadecimal inválido");
      r[i] = static_cast<std::uint8_t>(a << 4 | b);
    }
    return r;
  }
  if (t.size() != 52) return invalida("se esperaban 64 dígitos hexadecimales o 52 caracteres de base32");
  std::uint32_t acumulado = 0;
  int bits = 0;
  std::size_t n = 0;
  for (char c : t) {
    const int v = valor_base32(c);
    if (v < 0) return invalida("carácter de base32 inválido");
    // Old bits fall off the top of the unsigned accumulator harmlessly, since only the low `bits`
    // bits are still pending. At most 7 wait before a character, so at most 12 after it. Two
    // characters give 10 bits: one byte goes out and 2 stay. Over 52 characters that makes exactly
    // 32 bytes, so n stays inside r.
    acumulado = (acumulado << 5) | static_cast<std::uint32_t>(v);
    bits += 5;
    if (bits >= 8) {
      r[n++] = static_cast<std::uint8_t>(acumulado >> (bits - 8));
      bits -= 8;
    }
  }
  // 52 caracteres son 260 bits: los 4 que sobran deben ser cero.
  if ((acumulado & ((1u << bits) - 1)) != 0) return invalida("base32 con bits de más");
  return r;
}

Resultado<DireccionSocket> leer_direccion_socket(std::string_view texto) {
  DireccionSocket d;
  std::string_view puerto;
  if (texto.starts_with('[')) {
    const auto cierre = texto.find(']');
    if (cierre == std::string_view::npos) return invalida("falta «]»");
    const auto ip = DireccionIp::de_texto(texto.substr(1, cierre - 1));
    if (!ip || !ip->es_v6()) return invalida("IPv6 inválida");
    // The size test must come first, because the bracket may be the last character.
    if (cierre + 1 >= texto.size() || texto[cierre + 1] != ':') return invalida("falta «:» y el puerto");
    d.ip = *ip;
    puerto = texto.substr(cierre + 2);
  } else {
    const auto dos = texto.rfind(':');
    if (dos == std::string_view::npos) return invalida("falta «:» y el puerto");
    const auto v4 = proto::analizar_ipv4(texto.substr(0, dos));
    if (!v4) return invalida("IPv4 inválida");
    d.ip = DireccionIp::v4_de_numero(*v4);
    puerto = texto.substr(dos + 1);
  }
  // The 0xFFFF limit is what makes the narrowing to 16 bits below lossless.
  const auto n = proto::leer_decimal(puerto, 0xFFFF);
  if (!n.ok()) return invalida(std::string(proto::texto_de_fallo(*n.fallo))).contexto("puerto inválido");
  d.puerto = static_cast<std::uint16_t>(n.valor);
  return d;
}

}  // namespace tavro
