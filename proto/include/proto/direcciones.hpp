#pragma once
// Direcciones IP como texto: IPv4 en decimal con puntos y la selección de las
// IPv6 entre direcciones en bruto.

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace proto {

// Una IPv4 en decimal con puntos, consumida entera: cuatro números de 0 a 255
// sin ceros a la izquierda (un «010» se leería como octal en otros sitios), a
// lo sumo 15 bytes. El byte más significativo del número es el primer octeto.
std::optional<std::uint32_t> analizar_ipv4(std::string_view texto);

// La IPv4 en decimal con puntos.
std::string mostrar_ipv4(std::uint32_t direccion);

using Ipv6 = std::array<std::uint8_t, 16>;

// Las entradas de exactamente 16 bytes, en orden, leídas como IPv6; las demás
// (IPv4 de 4 bytes, basura) se descartan. Cada entrada es cualquier
// contenedor de bytes con índice (texto o vector).
template <class Lista>
std::vector<Ipv6> solo_ipv6(const Lista& direcciones) {
  std::vector<Ipv6> r;
  for (const auto& d : direcciones) {
    if (std::size(d) != 16) continue;
    Ipv6 ip{};
    for (std::size_t i = 0; i < 16; ++i) ip[i] = static_cast<std::uint8_t>(d[i]);
    r.push_back(ip);
  }
  return r;
}

}  // namespace proto
