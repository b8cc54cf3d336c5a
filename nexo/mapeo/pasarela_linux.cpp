// En Linux, la tabla de rutas del espacio de red del proceso en
// /proc/net/route: la ruta de destino 0 y máscara 0 con su pasarela.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "mapeo/pasarela.hpp"

namespace nexo::mapeo {

tavro::Resultado<asio::ip::address_v4> pasarela_por_omision() {
  std::ifstream f("/proc/net/route");
  if (!f) return tavro::Error::mensaje("no se pudo leer /proc/net/route");
  std::string linea;
  std::getline(f, linea);  // la cabecera
  while (std::getline(f, linea)) {
    std::istringstream l(linea);
    std::string interfaz, destino, pasarela, banderas, refs, uso, metrica, mascara;
    if (!(l >> interfaz >> destino >> pasarela >> banderas >> refs >> uso >> metrica >> mascara)) continue;
    if (destino != "00000000" || mascara != "00000000") continue;
    const auto v = std::stoul(pasarela, nullptr, 16);
    if (v == 0) continue;
    // La tabla está en el orden de la máquina (little-endian en x86).
    const std::uint32_t x = static_cast<std::uint32_t>(v);
    return asio::ip::address_v4(asio::ip::address_v4::bytes_type{
        static_cast<unsigned char>(x), static_cast<unsigned char>(x >> 8), static_cast<unsigned char>(x >> 16),
        static_cast<unsigned char>(x >> 24)});
  }
  return tavro::Error::mensaje("no hay ruta IPv4 por omisión");
}

}  // namespace nexo::mapeo
