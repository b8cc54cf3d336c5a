#pragma once
// Rangos y listas de puertos de una regla de acceso.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "proto/documentos.hpp"
#include "tavro/resultado.hpp"

namespace proto {

// Como mucho tantos rangos por servicio.
inline constexpr std::size_t MAXIMO_RANGOS = 32;

struct RangoPuertos {
  std::uint16_t desde = 1;
  std::uint16_t hasta = 1;  // inclusive; 1 <= desde <= hasta

  // Un elemento de una lista: "N" o "N-M", cada número recortado y con un "+"
  // opcional.
  static tavro::Resultado<RangoPuertos> analizar(std::string_view texto);

  bool operator==(const RangoPuertos&) const = default;
};

// En orden y sin fusionar solapes; vacía significa todos los puertos.
using ListaPuertos = std::vector<RangoPuertos>;

// Elementos separados por ","; de 1 a 32, el primero que falla decide.
tavro::Resultado<ListaPuertos> analizar_puertos(std::string_view texto);

// "22,8000-8100": un puerto solo si el rango es de uno, sin espacios.
std::string mostrar_puertos(const ListaPuertos& lista);

// Los rangos de un `Puertos` firmado: de 0 (todos los puertos) a 32, cada
// número dentro de 1..65535.
tavro::Resultado<ListaPuertos> rangos_desde_puertos(const Puertos& puertos);
// El `Puertos` que vuelve a dar esta lista.
Puertos a_puertos(const ListaPuertos& lista);

}  // namespace proto
