#pragma once
// Una dirección IPv4 o IPv6 y su forma de texto, para todas las capas que
// muestran o leen direcciones (los filtros de la plataforma, las tablas de
// equipos).

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// Dirección IPv4 o IPv6, en orden de red.
struct DireccionIp {
  enum class Familia : std::uint8_t { v4, v6 };
  Familia familia = Familia::v4;
  std::array<std::uint8_t, 16> bytes{};  // IPv4: los cuatro primeros

  static DireccionIp v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
  // El número de 32 bits cuyo byte más significativo es el primer octeto.
  static DireccionIp v4_de_numero(std::uint32_t numero);
  static DireccionIp v6(const std::array<std::uint8_t, 16>& b);
  // "192.0.2.1" o "fd00::1"; nada si el texto no es una dirección.
  static std::optional<DireccionIp> de_texto(std::string_view texto);

  bool es_v6() const { return familia == Familia::v6; }
  std::uint32_t numero_v4() const;
  std::string texto() const;
  friend auto operator<=>(const DireccionIp&, const DireccionIp&) = default;
};

}  // namespace tavro
