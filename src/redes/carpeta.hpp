#pragma once
// Las carpetas de las redes bajo `directorio`/redes: sus nombres y la
// elección de la carpeta de una red nueva.

#include <cstddef>
#include <string>
#include <string_view>

#include "redes/carpeta_de_datos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::redes {

// Lo más largo que puede ser el nombre de una carpeta de red.
inline constexpr std::size_t LARGO_MAXIMO_CARPETA = 63;
// Lo más largo que puede ser la base tomada del nombre de la red.
inline constexpr std::size_t LARGO_MAXIMO_BASE = 60;

// De 1 a 63 caracteres de a-z, 0-9 y "-", sin "-" al principio ni al final.
bool carpeta_valida(std::string_view nombre);

// La carpeta `directorio`/redes/`carpeta`.
std::filesystem::path ruta_de_red(const CarpetaDeDatos& configuracion, std::string_view carpeta);

// El candidato número `n` (1 es la base sola) para una base válida; siempre
// es un nombre de carpeta válido.
std::string candidato_de_carpeta(std::string_view base, std::uint64_t n);

// Elige una carpeta libre a partir del nombre de la red, la hace la red
// activa de la configuración y deja la llave del equipo en la preparada.
// La carpeta no se crea aquí.
Hecho elegir_carpeta(CarpetaDeDatos& configuracion, std::string_view nombre);

}  // namespace tavro::redes
