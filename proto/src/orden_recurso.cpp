/*
 * Reads the two words of a resource order, either "quitar" and a name to remove, or a name and its
 * IPv4 address to declare.
 */
#include "proto/orden_recurso.hpp"

#include "entrada_invalida.hpp"
#include "proto/direcciones.hpp"

namespace proto {

tavro::Resultado<OrdenRecurso> OrdenRecurso::analizar(std::span<const std::string> palabras) {
  if (palabras.size() != 2) {
    return entrada_invalida(
        "uso: tavro red recurso NOMBRE IPV4 --via EQUIPO [--etiquetas A,B] | tavro red recurso "
        "quitar NOMBRE");
  }
  // Tested first, so "quitar" can never be the name of a declared resource.
  if (palabras[0] == "quitar") return OrdenRecurso{Quitar{palabras[1]}};
  const auto direccion = analizar_ipv4(palabras[1]);
  if (!direccion) return entrada_invalida("la dirección real debe ser una IPv4");
  return OrdenRecurso{Declarar{palabras[0], *direccion}};
}

}  // namespace proto
