#include "windows/sistema/rutas.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "proto/direcciones.hpp"
#include "registro/campos.hpp"
#include "registro/capas.hpp"

namespace tavro::sistema {

namespace {

// Los primeros `bits` bits de las dos direcciones, desde el más significativo.
bool mismos_bits(std::uint32_t a, std::uint32_t b, unsigned bits) {
  if (bits == 0) return true;
  if (bits >= 32) return a == b;
  const std::uint32_t mascara = ~std::uint32_t{0} << (32 - bits);
  return (a & mascara) == (b & mascara);
}

}  // namespace

std::string forma_de_depuracion(const Ruta& ruta) {
  return fmt::format("Ruta {{ interfaz: {}, red: {}, prefijo: {} }}", registro::depurar_texto(ruta.interfaz),
                     proto::mostrar_ipv4(ruta.red), ruta.prefijo);
}

std::vector<Ruta> rutas_que_chocan(const std::vector<FilaDeRuta>& tabla, std::uint32_t direccion,
                                   std::uint8_t prefijo, std::string_view interfaz_propia) {
  std::vector<Ruta> rutas;
  for (const auto& f : tabla) {
    if (!f.ipv4 || !f.interfaz) continue;
    const unsigned primero = f.destino >> 24;
    if (f.destino == 0xFFFFFFFFu || (primero >= 224 && primero <= 239)) continue;
    // Las rutas por omisión, las de la vuelta al propio equipo y las de la
    // interfaz propia no son redes locales.
    if (f.prefijo == 0 || primero == 127 || *f.interfaz == interfaz_propia) continue;
    rutas.push_back({*f.interfaz, f.destino, f.prefijo});
  }
  // Una ruta que otra de la misma interfaz cubre con un prefijo más corto sobra.
  std::vector<Ruta> sin_cubiertas;
  for (const auto& r : rutas) {
    const bool cubierta = std::any_of(rutas.begin(), rutas.end(), [&](const Ruta& o) {
      return o.interfaz == r.interfaz && o.prefijo < r.prefijo && mismos_bits(o.red, r.red, o.prefijo);
    });
    if (!cubierta) sin_cubiertas.push_back(r);
  }
  std::vector<Ruta> chocan;
  for (const auto& r : sin_cubiertas) {
    const unsigned m = std::min<unsigned>(r.prefijo, prefijo);
    if (m == 0 || m > 32 || mismos_bits(r.red, direccion, m)) chocan.push_back(r);
  }
  return chocan;
}

std::vector<Ruta> rutas_ipv4_del_equipo(std::uint32_t direccion, std::uint8_t prefijo,
                                        std::string_view interfaz_propia) {
  auto tabla = leer_tabla_ipv4();
  if (!tabla.ok()) {
    TAVRO_DEPURAR("tavro::sistema", fmt::format("no se pudieron leer las rutas: {}", tabla.error().texto()));
    return {};
  }
  return rutas_que_chocan(*tabla, direccion, prefijo, interfaz_propia);
}

}  // namespace tavro::sistema
