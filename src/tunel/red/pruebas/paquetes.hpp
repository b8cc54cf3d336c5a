#pragma once
// Paquetes IP de prueba: cabeceras mínimas con el origen, el destino y el
// protocolo que cada prueba mira.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "tavro/direccion_ip.hpp"

namespace tavro::red::prueba {

using Bytes = std::vector<std::uint8_t>;

inline void poner16(Bytes& b, std::size_t i, std::uint16_t v) {
  b[i] = static_cast<std::uint8_t>(v >> 8);
  b[i + 1] = static_cast<std::uint8_t>(v);
}

// Un paquete IPv6 de `largo` bytes (40 de cabecera) con ese protocolo.
inline Bytes paquete_v6(const DireccionIp& origen, const DireccionIp& destino, std::size_t largo = 80,
                        std::uint8_t protocolo = 17, std::uint8_t relleno = 0xab) {
  Bytes p(std::max<std::size_t>(largo, 40), relleno);
  p[0] = 0x60;
  p[1] = p[2] = p[3] = 0;
  poner16(p, 4, static_cast<std::uint16_t>(largo - 40));
  p[6] = protocolo;
  p[7] = 64;
  std::copy_n(origen.bytes.begin(), 16, p.begin() + 8);
  std::copy_n(destino.bytes.begin(), 16, p.begin() + 24);
  p.resize(largo);
  return p;
}

inline Bytes paquete_v4(const DireccionIp& origen, const DireccionIp& destino, std::size_t largo = 60,
                        std::uint8_t protocolo = 17) {
  // Uno más corto que la cabecera se arma entero y luego se recorta.
  Bytes p(std::max<std::size_t>(largo, 20), 0xcd);
  p[0] = 0x45;
  p[1] = 0;
  poner16(p, 2, static_cast<std::uint16_t>(largo));
  p[8] = 64;
  p[9] = protocolo;
  std::copy_n(origen.bytes.begin(), 4, p.begin() + 12);
  std::copy_n(destino.bytes.begin(), 4, p.begin() + 16);
  p.resize(largo);
  return p;
}

// Un paquete UDP sobre IPv6 con esos puertos y esa carga.
inline Bytes udp_v6(const DireccionIp& origen, const DireccionIp& destino, std::uint16_t puerto_origen,
                    std::uint16_t puerto_destino, const Bytes& carga) {
  Bytes p = paquete_v6(origen, destino, 48 + carga.size(), 17);
  poner16(p, 40, puerto_origen);
  poner16(p, 42, puerto_destino);
  poner16(p, 44, static_cast<std::uint16_t>(8 + carga.size()));
  poner16(p, 46, 0);
  std::copy(carga.begin(), carga.end(), p.begin() + 48);
  return p;
}

inline DireccionIp v6(std::initializer_list<std::uint8_t> primeros, std::uint8_t ultimo) {
  std::array<std::uint8_t, 16> b{};
  std::size_t i = 0;
  for (auto x : primeros) b[i++] = x;
  b[15] = ultimo;
  return DireccionIp::v6(b);
}

}  // namespace tavro::red::prueba
