/*
 * Gives the code that applies declarations a network check and a fixed order between two
 * declarations, so that states fed the same ones in different orders can settle on the same
 * winner.
 */
#include "identidad/reglas.hpp"

#include <algorithm>

namespace tavro::identidad {

Hecho comprobar_id_red(const proto::Bytes& id_red, const Bytes32& propio) {
  // With both ends given, std::equal also compares lengths, so a short or empty id counts as
  // another network.
  if (!std::equal(id_red.begin(), id_red.end(), propio.begin(), propio.end()))
    return Error::mensaje("es de otra red");
  return {};
}

bool firmada_por(const proto::Firmado& f, const Bytes32& llave) {
  return std::equal(f.firmante.begin(), f.firmante.end(), llave.begin(), llave.end());
}

bool es_mas_nueva(std::uint64_t numero_nuevo, const proto::Firmado& nueva, std::uint64_t numero_guardado,
                  const proto::Firmado& guardada, const Bytes32& raiz) {
  if (numero_nuevo != numero_guardado) return numero_nuevo > numero_guardado;
  if (const int c = comparar_bytes(nueva.cuerpo, guardada.cuerpo); c != 0) return c > 0;
  const bool raiz_nueva = firmada_por(nueva, raiz), raiz_guardada = firmada_por(guardada, raiz);
  if (raiz_nueva != raiz_guardada) return raiz_nueva;
  if (const int c = comparar_bytes(nueva.firmante, guardada.firmante); c != 0) return c > 0;
  // Strict, so an identical declaration isn't newer than itself.
  return comparar_bytes(nueva.firma, guardada.firma) > 0;
}

}  // namespace tavro::identidad
