#pragma once
// La IPv4 que pide un certificado de equipo: ninguna, una libre del rango de la
// red o una fija.

#include <cstdint>
#include <string_view>

#include "proto/error_argumentos.hpp"

namespace proto {

struct Ipv4DeEquipo {
  enum class Tipo : std::uint8_t { Ninguna, Auto, Fija };

  Tipo tipo = Tipo::Ninguna;
  std::uint32_t direccion = 0;  // solo en `Fija`; el primer octeto en el byte alto

  bool operator==(const Ipv4DeEquipo&) const = default;
};

// «auto», «no» o una IPv4 en decimal con puntos.
ResultadoArgumentos<Ipv4DeEquipo> analizar_ipv4_de_equipo(std::string_view texto);

}  // namespace proto
