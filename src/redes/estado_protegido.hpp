#pragma once
// El archivo de estado de una red leído con la lectura protegida: se
// rechaza si su dueño o sus permisos no son los de un archivo del programa.

#include <filesystem>
#include <optional>

#include "identidad/codificacion.hpp"
#include "identidad/estado.hpp"
#include "tavro/resultado.hpp"

namespace tavro::redes {

// La lectura protegida del sistema, con «no existe» como nada.
const identidad::LectorProtegido& lector_protegido();

// `leer_estado` con la lectura protegida: nada si el archivo no existe.
Resultado<std::optional<identidad::EstadoRed>> leer_estado_protegido(const std::filesystem::path& ruta,
                                                                     std::uint64_t t);

}  // namespace tavro::redes
