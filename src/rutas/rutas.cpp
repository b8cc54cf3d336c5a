/*
 * Reads the machine's route table and keeps the routes that overlap a given range. The table
 * passes a filter that drops special and own-interface routes, then one that drops routes nested
 * in a wider one, then the overlap test, all on addresses held as integers with the first octet in
 * the high byte.
 */
#include "rutas/rutas.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "registro/capas.hpp"

namespace tavro::rutas {

namespace {

std::string ipv4(std::uint32_t ip) {
  return fmt::format("{}.{}.{}.{}", ip >> 24, (ip >> 16) & 0xff, (ip >> 8) & 0xff, ip & 0xff);
}

// Los primeros `bits` bits de las dos direcciones son iguales.
bool mismos_bits(std::uint32_t a, std::uint32_t b, unsigned bits) {
  // Shifting a 32-bit value by 32 is undefined, so zero bits must return before the mask is built;
  // 24 bits give 0xffffff00.
  if (bits == 0) return true;
  if (bits >= 32) return a == b;
  const std::uint32_t mascara = ~std::uint32_t{0} << (32 - bits);
  return (a & mascara) == (b & mascara);
}

bool no_cuenta(const Ruta& r, std::string_view propia) {
  return r.red == 0xffffffffu || (r.red >> 28) == 0xe || r.prefijo == 0 || (r.red >> 24) == 127 ||
         r.interfaz == propia;
}

}  // namespace

std::string Ruta::depuracion() const {
  return fmt::format("Ruta {{ interfaz: \"{}\", red: {}, prefijo: {} }}", interfaz, ipv4(red), prefijo);
}

std::vector<Ruta> rutas_que_chocan(const std::vector<Ruta>& tabla, std::uint32_t red, std::uint8_t prefijo,
                                   std::string_view interfaz_propia) {
  std::vector<Ruta> validas;
  for (const auto& r : tabla)
    if (!no_cuenta(r, interfaz_propia)) validas.push_back(r);
  std::vector<Ruta> r;
  for (const auto& b : validas) {
    // The strict < keeps a route from covering itself, so two equal routes both stay.
    const bool cubierta = std::any_of(validas.begin(), validas.end(), [&](const Ruta& a) {
      return a.interfaz == b.interfaz && a.prefijo < b.prefijo && mismos_bits(a.red, b.red, a.prefijo);
    });
    if (cubierta) continue;
    const unsigned m = std::min(b.prefijo, prefijo);
    if (m == 0 || m > 32 || mismos_bits(b.red, red, m)) r.push_back(b);
  }
  return r;
}

std::vector<Ruta> rutas_ipv4_del_equipo(std::uint32_t red, std::uint8_t prefijo, std::string_view interfaz_propia) {
  auto tabla = detalle::tabla_del_sistema();
  if (!tabla) {
    TAVRO_DEPURAR("tavro::sistema", "no se pudieron leer las rutas: " + tabla.error().texto());
    return {};
  }
  return rutas_que_chocan(*tabla, red, prefijo, interfaz_propia);
}

}  // namespace tavro::rutas
