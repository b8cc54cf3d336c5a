#pragma once
// Piezas comunes de las reglas de aplicación de declaraciones.

#include <cstdint>

#include "identidad/bytes.hpp"
#include "identidad/declaracion.hpp"
#include "proto/documentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::identidad {

// El cuerpo de la declaración decodificado como su mensaje, con el error del
// decodificador tal cual.
template <class M>
Resultado<M> decodificar_cuerpo(const proto::Firmado& f) {
  return M::decodificar(f.cuerpo).a_resultado();
}

// "es de otra red" si el `id_red` del cuerpo no es el del estado.
Hecho comprobar_id_red(const proto::Bytes& id_red, const Bytes32& propio);

// La regla de «más nueva» entre la declaración guardada y una nueva del mismo
// sujeto: número mayor; con el mismo número, cuerpo mayor. Con el mismo cuerpo
// (la misma declaración firmada por otra llave o con otra firma igual de
// válida) decide la firmada por la raíz y luego los bytes de firmante y firma:
// si no, cada equipo se quedaría con la que le llegó primero y los estados no
// convergerían nunca.
bool es_mas_nueva(std::uint64_t numero_nuevo, const proto::Firmado& nueva, std::uint64_t numero_guardado,
                  const proto::Firmado& guardada, const Bytes32& raiz);

bool firmada_por(const proto::Firmado& f, const Bytes32& llave);

}  // namespace tavro::identidad
