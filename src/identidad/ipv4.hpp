#pragma once
// Direcciones IPv4 de las declaraciones: un número de 32 bits con el primer
// octeto en el byte más significativo; 0 es ninguna.

#include <cstdint>

namespace tavro::identidad {

struct RangoIpv4 {
  std::uint32_t red = 0;
  std::uint8_t prefijo = 0;  // 8 a 30 en un documento válido

  std::uint32_t mascara() const { return prefijo == 0 ? 0 : ~std::uint32_t{0} << (32 - prefijo); }
  std::uint32_t difusion() const { return red | ~mascara(); }
  bool contiene(std::uint32_t ip) const { return (ip & mascara()) == red; }
  // Dentro del rango y que no sea ni la dirección de red ni la de difusión.
  bool es_anfitrion(std::uint32_t ip) const { return contiene(ip) && ip != red && ip != difusion(); }

  friend bool operator==(const RangoIpv4&, const RangoIpv4&) = default;
};

}  // namespace tavro::identidad
