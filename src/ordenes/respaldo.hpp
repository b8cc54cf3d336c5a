#pragma once
// Lo que comparten `red respaldo` y `red restaurar`: la marca del respaldo,
// la comprobación de dos palabras y la lectura de las 34 palabras tecleadas.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "configuracion/configuracion.hpp"
#include "identidad/bytes.hpp"
#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace tavro::ordenes {

// La marca `respaldo` de la red activa, con la llave pública de su raíz.
Hecho guardar_marca_de_respaldo(const Configuracion& c, const identidad::Bytes32& raiz);

// La respuesta son exactamente dos palabras de la lista, las de las
// posiciones `lo` y `hi` y en ese orden.
bool confirma_respaldo(std::string_view respuesta, std::span<const std::string_view> palabras, std::uint8_t lo,
                       std::uint8_t hi);

// Las palabras de un respaldo tecleado línea a línea, unidas por un blanco:
// las líneas en blanco antes de la primera palabra se saltan, la primera en
// blanco después (o el final de la entrada) termina; los números de línea
// («1.», «7.») se descartan. `siguiente` da cada línea sin su final, o nada
// al terminar la entrada. El texto es secreto: va en un `Secreto`.
Resultado<Secreto> leer_respaldo(const std::function<Resultado<std::optional<Secreto>>()>& siguiente);

}  // namespace tavro::ordenes
