#pragma once
// La forma corta de un id de equipo o de una llave, para personas y para los
// registros: sus 5 primeros bytes en 10 cifras hexadecimales en minúscula. Es
// la única: la escriben igual la identidad, las órdenes, el proceso de red,
// el monitor y el transporte, así que un id corto de un registro se busca tal
// cual en la salida de una orden. El id entero es `a_hex(id)`.

#include <cstdint>
#include <span>
#include <string>

namespace tavro {

// Con menos de 5 bytes (un campo del cable que no trae un id entero), todos
// los que haya.
std::string id_corto(std::span<const std::uint8_t> id);

}  // namespace tavro
