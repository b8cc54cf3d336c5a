#pragma once
// La única vía por la que el programa escribe sus archivos: permisos
// privados, creación como nuevo, volcado a disco y, si se pide, a través de
// un temporario que luego reemplaza al destino.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "tavro/resultado.hpp"
#include "tavro/ruta.hpp"

namespace tavro::windows {

// El temporario de un destino: "<destino>.tmp<pid>".
std::filesystem::path ruta_temporal(const std::filesystem::path& destino, std::uint64_t pid);

// Con `atomico` escribe en el temporario y lo mueve sobre el destino; sin él
// crea el destino, que no debe existir (así una llave nunca se reemplaza).
Hecho guardar_archivo(const std::filesystem::path& destino, std::span<const std::uint8_t> bytes, bool atomico);

// Operaciones del sistema que usa: cada motor las da.
namespace sistema {
std::uint64_t id_de_proceso();
// Escribe todo, siguiendo tras escrituras parciales y reintentando las interrumpidas.
Hecho escribir_todo(std::intptr_t handle, std::span<const std::uint8_t> bytes);
// Vuelca el archivo al disco.
Hecho volcar(std::intptr_t handle);
// Mueve `origen` sobre `destino`, reemplazándolo, y vuelca la carpeta.
Hecho reemplazar(const std::filesystem::path& origen, const std::filesystem::path& destino);
// Mueve sin reemplazar nunca un archivo existente.
Hecho mover_sin_reemplazar(const std::filesystem::path& origen, const std::filesystem::path& destino);
// Borra un archivo (o un enlace, sin seguirlo); no existir no es error.
Hecho borrar_archivo(const std::filesystem::path& ruta);
// El error de acceso denegado del sistema, con su código propio.
Error acceso_denegado();
}  // namespace sistema

}  // namespace tavro::windows
