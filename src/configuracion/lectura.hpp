#pragma once
// La lectura de los archivos de texto que solo se leen: el archivo de
// configuración, la marca de la red activa, y en las órdenes la auditoría y
// los días del registro.

#include <cstddef>
#include <filesystem>
#include <string>

#include "configuracion/configuracion.hpp"
#include "tavro/resultado.hpp"

namespace tavro {

// Lo más que se lee de un archivo de configuración o de una marca.
inline constexpr std::size_t MAXIMO_TEXTO_CONFIGURACION = 0x100000;

// Los bytes de un archivo normal (no una carpeta, un FIFO ni un dispositivo),
// de `maximo` bytes como mucho. Con `de_administracion`, antes de leer nada
// se mira en el archivo ya abierto que su dueño sea SYSTEM, Administradores o
// root y que ninguna otra cuenta pueda escribir en él. Los errores son los
// del sistema, con su categoría (`no_encontrado` si no existe).
Resultado<std::string> leer_bytes_de_archivo(const std::filesystem::path& ruta, Exigencia exigencia,
                                            std::size_t maximo = MAXIMO_TEXTO_CONFIGURACION);

// Lo mismo, exigiendo además UTF-8 válido.
Resultado<std::string> leer_texto_de_archivo(const std::filesystem::path& ruta, Exigencia exigencia,
                                            std::size_t maximo = MAXIMO_TEXTO_CONFIGURACION);

// Si el error es el de un archivo que no existe (y no otro fallo al leerlo).
bool es_archivo_ausente(const Error& error);

// Partes comunes a los dos motores.
namespace detalle {
Error no_es_archivo_normal();
Error demasiado_grande();
// "el archivo es de {dueño}, no de SYSTEM, Administradores ni root"
Error dueno_ajeno(const std::string& dueno);
// "otra cuenta puede escribir en el archivo ({cuenta})"
Error escribible_por(const std::string& cuenta);
}  // namespace detalle

}  // namespace tavro
