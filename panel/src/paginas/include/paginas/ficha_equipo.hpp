#pragma once
// La comprobación de la IPv4 que se escribe en la ficha de un equipo, las
// direcciones libres del rango de la red y lo que hace "Guardar".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "paginas/piezas.hpp"
#include "panel/panel.hpp"

namespace panel {

// El rango IPv4 de la red: con un prefijo de 1 a 30; sus equipos van de la
// base + 1 a la base + 2^(32-p) - 2 (la base se toma tal cual).
struct RangoIpv4 {
  std::uint32_t base = 0;
  std::uint32_t prefijo = 0;
  std::uint64_t primera() const { return std::uint64_t{base} + 1; }
  std::uint64_t total() const { return (std::uint64_t{1} << (32 - prefijo)) - 2; }
};
std::optional<RangoIpv4> rango_ipv4(const proto::RespuestaApi& r);

struct ComprobacionIpv4 {
  enum class Tipo : std::uint8_t { Vacia, NoEsIpv4, FueraDeRango, Ocupada, Libre } tipo = Tipo::Vacia;
  std::string ocupante;        // en `Ocupada`
  std::uint32_t direccion = 0;  // en `Libre`
};
ComprobacionIpv4 comprobar_ipv4(std::string_view entrada, const proto::RespuestaApi& r, const Bytes& llave);

// Cuántas direcciones del rango no tiene ningún equipo, y la más baja.
struct DireccionesLibres {
  std::uint64_t cuantas = 0;
  std::optional<std::uint32_t> primera;
};
DireccionesLibres direcciones_libres(const proto::RespuestaApi& r);

// La acción de "Guardar" de la ficha abierta.
AccionBoton accion_guardar(const Panel& p, const EdicionEquipo& ficha);

}  // namespace panel
