#pragma once
// El estado en bytes y en archivo: el mismo mensaje `Estado` es el archivo
// "estado" de cada red, la exportación, el estado de una rotación y el del
// inicio del proceso de red.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "identidad/estado.hpp"
#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace tavro::identidad {

// "estado mal codificado" sobre el error del decodificador; los errores de
// `EstadoRed::desde_mensaje` pasan tal cual, y también su `sin_comprobar`.
Resultado<EstadoRed> decodificar_estado(std::span<const std::uint8_t> bytes, std::uint64_t t,
                                        std::size_t* sin_comprobar = nullptr);

// El lector de archivos protegidos: los bytes del archivo, nada si no existe,
// o el error (también si el dueño o los permisos no son los protegidos).
using LectorProtegido = std::function<Resultado<std::optional<Secreto>>(const std::filesystem::path&)>;

// Nada si el archivo no existe; "no se pudo leer {}" sobre el error del
// lector; "estado inválido en {}" sobre el de `decodificar_estado`. Las
// declaraciones cuya firma no verifica se dejan, con un aviso al registro
// (la terminal y el archivo del día): "el estado guardado en {ruta} tiene {n}
// declaraciones que no se pueden comprobar (¿archivo dañado?)".
Resultado<std::optional<EstadoRed>> leer_estado(const std::filesystem::path& ruta, std::uint64_t t,
                                                const LectorProtegido& lector);
// Lo mismo con el lector de archivos protegidos de la plataforma.
Resultado<std::optional<EstadoRed>> leer_estado(const std::filesystem::path& ruta, std::uint64_t t);
// El lector de la plataforma: un archivo que no existe es nada, no un error.
Resultado<std::optional<Secreto>> leer_protegido_si_existe(const std::filesystem::path& ruta);

}  // namespace tavro::identidad
