#pragma once
// El bloque de nombres de la red en el archivo hosts: un tramo de líneas
// entre dos marcas que escribe este programa, siempre al final del archivo.
// Las demás líneas del archivo conservan sus bytes exactos (CR LF incluidos).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "tavro/resultado.hpp"

namespace tavro::nombres {

inline constexpr std::string_view MARCA_INICIO = "# --- tavro: inicio (lo escribe tavro; no lo edites) ---\n";
inline constexpr std::string_view MARCA_FIN = "# --- tavro: fin ---\n";

// El contenido nuevo: el viejo sin el bloque (ni marcas de fin sueltas) y,
// si `bloque` no está vacío, el bloque al final. Una marca de inicio sin una
// de fin detrás no abre bloque: es una línea más, y lo que la sigue también.
std::string contenido_con_bloque(std::string_view viejo, std::string_view bloque);

// El primer byte en que difieren (o el largo del más corto).
std::size_t primer_byte_distinto(std::string_view a, std::string_view b);

// Sustituye el bloque del archivo (o lo quita, con un bloque vacío). Abre el
// archivo existente sin seguir enlaces y dejando a otros solo leer; no
// escribe nada si el contenido no cambia, y si cambia reescribe solo desde
// el primer byte distinto.
Hecho reescribir_bloque_hosts(const std::filesystem::path& ruta, std::string_view bloque);

}  // namespace tavro::nombres
