#pragma once
// Guardar una red en su carpeta: el archivo de estado, la llave preparada
// movida a la carpeta y la marca de red activa. O todo o nada.

#include <cstdint>
#include <span>

#include "identidad/estado.hpp"
#include "redes/carpeta_de_datos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::redes {

// Con el estado ya codificado. Si un paso falla, deshace los anteriores: no
// queda una red a medio guardar y la llave preparada sigue en
// `directorio`/llave, para que el equipo pueda volver a intentarlo. Si va
// bien, la llave del equipo de la configuración pasa a ser la de la red.
Hecho guardar_red_codificada(CarpetaDeDatos& configuracion, std::span<const std::uint8_t> estado);

// La red de la carpeta elegida (`elegir_carpeta`) con su estado.
Hecho guardar_red(CarpetaDeDatos& configuracion, const identidad::EstadoRed& estado);

}  // namespace tavro::redes
