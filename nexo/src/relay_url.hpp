#pragma once
// La URL de un servidor de relay: https://anfitrión[:puerto][/...] o http://...

#include <cstdint>
#include <string>
#include <string_view>

#include "tavro/resultado.hpp"

namespace nexo::detalle {

struct UrlRelay {
  bool tls = true;
  std::string anfitrion;  // sin corchetes en una IPv6
  std::uint16_t puerto = 443;
  std::string texto;      // la URL tal como vino
};

tavro::Resultado<UrlRelay> leer_url_relay(std::string_view url);

}  // namespace nexo::detalle
