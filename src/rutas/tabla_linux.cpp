// La tabla principal de rutas IPv4 del núcleo, como la publica /proc/net/route:
// una línea por ruta con la interfaz, el destino y la máscara en hexadecimal
// (los bytes en el orden de la red, escritos como un número de la máquina).

#include <bit>
#include <cerrno>
#include <charconv>
#include <optional>
#include <fstream>
#include <sstream>

#include "rutas/rutas.hpp"

namespace tavro::rutas::detalle {

namespace {

std::uint32_t a_orden_de_red(std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little)
    return ((v & 0xff) << 24) | ((v & 0xff00) << 8) | ((v >> 8) & 0xff00) | (v >> 24);
  return v;
}

std::optional<std::uint32_t> hexadecimal(const std::string& t) {
  std::uint32_t v = 0;
  const auto [fin, e] = std::from_chars(t.data(), t.data() + t.size(), v, 16);
  if (e != std::errc() || fin != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace

Resultado<std::vector<Ruta>> tabla_del_sistema() {
  std::ifstream f("/proc/net/route");
  if (!f) return Error::de_errno(errno).contexto("no se pudo abrir /proc/net/route");
  std::vector<Ruta> r;
  std::string linea;
  std::getline(f, linea);  // la cabecera
  while (std::getline(f, linea)) {
    std::istringstream campos(linea);
    std::string interfaz, destino, puerta, banderas, usos, referencias, metrica, mascara;
    if (!(campos >> interfaz >> destino >> puerta >> banderas >> usos >> referencias >> metrica >> mascara)) continue;
    const auto d = hexadecimal(destino), m = hexadecimal(mascara);
    if (!d || !m) continue;
    r.push_back({interfaz, a_orden_de_red(*d), static_cast<std::uint8_t>(std::popcount(*m))});
  }
  return r;
}

}  // namespace tavro::rutas::detalle
