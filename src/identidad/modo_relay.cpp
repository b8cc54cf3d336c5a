/*
 * Checks relay URLs as plain text and turns the signed relay code into a ModoRelay. The check goes
 * from left to right (scheme, authority, host, port), and the first rule broken returns an error
 * that quotes the URL and the reason. desde_ajustes runs it only for codes that select the
 * network's own list; with the others the URLs are ignored, good or bad.
 */
#include "identidad/modo_relay.hpp"

#include <fmt/format.h>

namespace tavro {

namespace {

bool letra(char c) { return c >= 'a' && c <= 'z'; }
bool digito(char c) { return c >= '0' && c <= '9'; }

Error mala(const std::string& url, std::string_view motivo) {
  return Error::mensaje(fmt::format("«{}» no es una URL de relay: {}", url, motivo), Categoria::entrada_invalida);
}

}  // namespace

Hecho comprobar_url_relay(const std::string& url) {
  // Without the cast, where char is signed, a UTF-8 byte such as 0xC3 would be negative and be
  // refused as a control character.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return mala(url, "tiene espacios o caracteres de control");
  const auto separador = url.find("://");
  if (separador == std::string::npos || separador == 0) return mala(url, "falta el esquema");
  const std::string esquema = url.substr(0, separador);
  if (!letra(esquema[0])) return mala(url, "esquema inválido");
  for (char c : esquema)
    if (!letra(c) && !digito(c) && c != '+' && c != '-' && c != '.') return mala(url, "esquema inválido");
  const std::string resto = url.substr(separador + 3);
  // With none of these three the search gives npos and substr keeps everything; "h:443/x" leaves
  // "h:443".
  const std::string autoridad = resto.substr(0, resto.find_first_of("/?#"));
  if (autoridad.find('@') != std::string::npos) return mala(url, "no admite usuario");
  std::string anfitrion = autoridad, puerto;
  // Brackets go first: an IPv6 address has its own colons, and the rfind below would cut "[::1]"
  // inside the address.
  if (!autoridad.empty() && autoridad[0] == '[') {
    const auto cierre = autoridad.find(']');
    if (cierre == std::string::npos) return mala(url, "falta «]»");
    anfitrion = autoridad.substr(0, cierre + 1);
    const std::string tras = autoridad.substr(cierre + 1);
    if (!tras.empty()) {
      if (tras[0] != ':') return mala(url, "anfitrión inválido");
      puerto = tras.substr(1);
      if (puerto.empty()) return mala(url, "puerto inválido");
    }
    if (anfitrion.size() <= 2) return mala(url, "falta el anfitrión");
  } else if (const auto dos = autoridad.rfind(':'); dos != std::string::npos) {
    anfitrion = autoridad.substr(0, dos);
    puerto = autoridad.substr(dos + 1);
    if (puerto.empty()) return mala(url, "puerto inválido");
  }
  if (anfitrion.empty()) return mala(url, "falta el anfitrión");
  if (!puerto.empty()) {
    // Five digits keep n at 99999 or less, so it cannot overflow before the range check. Leading
    // zeros count: "00443" passes, "000443" does not.
    if (puerto.size() > 5) return mala(url, "puerto inválido");
    unsigned n = 0;
    for (char c : puerto) {
      if (!digito(c)) return mala(url, "puerto inválido");
      n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n == 0 || n > 65535) return mala(url, "puerto inválido");
  }
  return {};
}

Resultado<ModoRelay> ModoRelay::desde_ajustes(proto::ModoRelayRed codigo, std::span<const std::string> urls) {
  if (codigo == proto::ModoRelayRed::Local || codigo == proto::ModoRelayRed::PorOmision) return ModoRelay::predeterminado();
  if (codigo == proto::ModoRelayRed::Ninguno) return ModoRelay::ninguno();
  std::vector<std::string> lista;
  for (const auto& u : urls) {
    TAVRO_COMPROBAR(comprobar_url_relay(u));
    lista.push_back(u);
  }
  return ModoRelay::propios(std::move(lista));
}

}  // namespace tavro
