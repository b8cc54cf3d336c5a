#pragma once
// La llave con que firma una orden administrativa: la raíz de la red o la de
// un administrador vigente, abierta con su frase.

#include <cstdint>
#include <filesystem>

#include "identidad/estado.hpp"
#include "llave/frase.hpp"
#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace tavro::llave {

// Sin archivo (o si es carpeta o enlace) falla con el código 3 antes de
// pedir la frase; una llave que no es la raíz ni la de un administrador
// vigente en `t`, con el código 2.
Resultado<Secreto> cargar_llave_firmante(const identidad::EstadoRed& estado, const std::filesystem::path& ruta,
                                         FuentesFrase& fuentes, std::uint64_t t);
Resultado<Secreto> cargar_llave_firmante(const identidad::EstadoRed& estado, const std::filesystem::path& ruta);

}  // namespace tavro::llave
