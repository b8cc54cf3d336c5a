#pragma once
// Archivos y carpetas protegidos: carpetas privadas, abrir sin seguir
// enlaces, la lectura que rechaza un archivo que otra cuenta pudo escribir y
// la preparación de la carpeta de datos del programa.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"
#include "tavro_windows/descriptor.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro::windows {

// Accesos de `abrir_sin_enlaces`, con los valores de Windows.
inline constexpr std::uint32_t LECTURA_DE_ARCHIVO = 0x120089;     // FILE_GENERIC_READ
inline constexpr std::uint32_t ESCRITURA_DE_ARCHIVO = 0x120116;   // FILE_GENERIC_WRITE
inline constexpr std::uint32_t ANEXAR_A_ARCHIVO = 0x0004;         // FILE_APPEND_DATA

// Cómo se abre o se crea, con los valores de Windows.
enum class Disposicion : std::uint32_t {
  crear_nuevo = 1,        // CREATE_NEW
  crear_siempre = 2,      // CREATE_ALWAYS
  abrir_existente = 3,    // OPEN_EXISTING
  abrir_siempre = 4,      // OPEN_ALWAYS
  truncar_existente = 5,  // TRUNCATE_EXISTING
};

// Modos de compartir de Windows; Linux no los impone.
inline constexpr std::uint32_t COMPARTIR_LECTURA = 1;
inline constexpr std::uint32_t COMPARTIR_ESCRITURA = 2;
inline constexpr std::uint32_t COMPARTIR_BORRADO = 4;

// Lo más que lee `leer_protegido`: 16 MiB; un archivo de ese tamaño justo vale.
inline constexpr std::size_t MAXIMO_PROTEGIDO = 0x1000000;

// La carpeta de datos del programa: C:\ProgramData\Tavro, /var/lib/tavro.
std::string carpeta_de_programa();

// Crea la carpeta y los padres que falten con el descriptor privado de
// carpeta, de fuera hacia dentro. Una carpeta que ya existe no cambia.
Hecho crear_carpetas_privadas(const std::string& ruta);

// Abre sin seguir un enlace final: "{} es un enlace" y "{} no es un archivo
// normal". Con `descriptor`, un archivo nuevo nace con esos permisos.
Resultado<Handle> abrir_sin_enlaces(const std::string& ruta, std::uint32_t acceso, Disposicion disposicion,
                                    const DescriptorSeguridad* descriptor, std::uint32_t compartir);

// Los bytes de un archivo que solo las cuentas de confianza (más SYSTEM y
// Administradores) pueden tocar, de 16 MiB como mucho.
Resultado<Secreto> leer_protegido(const std::string& ruta);

// Los bytes de un archivo normal de `maximo` bytes como mucho, abierto como
// con `abrir_sin_enlaces`: ni un enlace ni una FIFO puesta en su lugar.
// Sin la revisión de cuentas de `leer_protegido`, para lo que no es secreto.
Resultado<Secreto> leer_archivo_normal(const std::string& ruta, std::size_t maximo);

// Crea o repara la carpeta de datos del programa con sus permisos fijos.
Hecho preparar_carpeta_de_datos();
Hecho preparar_carpeta_de_datos(const std::string& ruta);

// Partes comunes a los dos motores.
namespace detalle {
// El conjunto de confianza de una lectura protegida.
Resultado<std::vector<Sid>> confianza_de_lectura();
// El descriptor fijo de la carpeta de datos.
Resultado<DescriptorSeguridad> descriptor_de_datos();
Error demasiado_grande(const std::string& ruta);
// Lee con `leer` hasta el fin del archivo, empezando con espacio para el
// tamaño que dijo el sistema y creciendo hasta `maximo` + 1: si llega a ese
// byte de más, el archivo creció y es demasiado grande.
Resultado<Secreto> leer_hasta_el_limite(std::size_t tamano, std::size_t maximo, const std::string& ruta,
                                        const std::function<Resultado<std::size_t>(std::uint8_t*, std::size_t)>& leer);
// Todo un archivo ya abierto de `maximo` bytes como mucho; cada motor lo da.
Resultado<Secreto> leer_abierto(const Handle& h, const std::string& ruta, std::size_t maximo);
Error es_un_enlace(const std::string& ruta);
Error no_es_archivo_normal(const std::string& ruta);
Error no_es_carpeta_normal(const std::string& ruta);
}  // namespace detalle

}  // namespace tavro::windows
