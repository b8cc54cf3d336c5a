/*
 * Cuts a relay URL into scheme, host and port by trimming one view from the left, and stops at the
 * first part it can't accept with an error that quotes the whole URL.
 */
#include "relay_url.hpp"

#include <charconv>

namespace nexo::detalle {

tavro::Resultado<UrlRelay> leer_url_relay(std::string_view url) {
  const auto mal = [&](std::string_view por) {
    return tavro::Error::mensaje("«" + std::string(url) + "» no es una URL de relay: " + std::string(por));
  };
  UrlRelay u;
  u.texto = std::string(url);
  std::string_view r = url;
  if (r.starts_with("https://")) {
    r.remove_prefix(8);
  } else if (r.starts_with("http://")) {
    r.remove_prefix(7);
    u.tls = false;
    u.puerto = 80;
  } else {
    return mal("el esquema no es https ni http");
  }
  // Path, query and fragment go first, so an '@' or ':' inside them is never taken for a user or a
  // port.
  r = r.substr(0, r.find_first_of("/?#"));
  if (r.find('@') != std::string_view::npos) return mal("lleva usuario");
  std::string_view puerto;
  if (r.starts_with("[")) {
    const auto cierre = r.find(']');
    if (cierre == std::string_view::npos) return mal("falta el corchete de cierre");
    u.anfitrion = std::string(r.substr(1, cierre - 1));
    r.remove_prefix(cierre + 1);
    if (r.starts_with(":")) puerto = r.substr(1);
    else if (!r.empty()) return mal("algo sobra tras la dirección");
  } else {
    const auto dp = r.rfind(':');
    u.anfitrion = std::string(r.substr(0, dp));
    if (dp != std::string_view::npos) puerto = r.substr(dp + 1);
  }
  if (u.anfitrion.empty()) return mal("falta el anfitrión");
  // The ends_with test catches "host:", whose port is empty; from_chars then fails on it instead
  // of the default port being used.
  if (!puerto.empty() || r.ends_with(":")) {
    unsigned p = 0;
    const auto [fin, ec] = std::from_chars(puerto.data(), puerto.data() + puerto.size(), p);
    // Requiring fin at the end rejects "80x", and the range test precedes the narrowing to 16
    // bits.
    if (ec != std::errc{} || fin != puerto.data() + puerto.size() || p == 0 || p > 65535) return mal("puerto inválido");
    u.puerto = static_cast<std::uint16_t>(p);
  }
  return u;
}

}  // namespace nexo::detalle
