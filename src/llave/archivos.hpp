#pragma once
// Archivos de llave: cifrados con frase (raíz y administradores), planos de
// 32 bytes (equipo y nodo de control) y el archivo «pub» de un administrador.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace tavro::llave {

Hecho cifrar_llave(const std::filesystem::path& ruta, std::span<const std::uint8_t> semilla,
                   std::span<const std::uint8_t> frase);
Resultado<Secreto> descifrar_llave(const std::filesystem::path& ruta, std::span<const std::uint8_t> frase);
Resultado<Secreto> leer_llave_plana(const std::filesystem::path& ruta);

struct LlaveDeEquipo {
  Secreto semilla;
  bool nueva = false;  // se acaba de crear
};
// La llave existente o una nueva guardada; nunca se crea sobre otro fallo.
Resultado<LlaveDeEquipo> llave_de_equipo(const std::filesystem::path& ruta);

// El archivo «pub» de una llave: la extensión cambiada por «pub».
std::filesystem::path ruta_publica(const std::filesystem::path& ruta_llave);
// La llave pública que dice el archivo «pub», si la llave existe a su lado.
// Nada si falta o no dice una llave; un error si no se puede leer como un
// archivo normal (un enlace, una FIFO, una carpeta) o pasa de 255 bytes.
Resultado<std::optional<std::array<std::uint8_t, 32>>> leer_llave_publica(const std::filesystem::path& ruta_llave);

// ¿Existe como archivo normal, sin seguir enlaces?
bool es_archivo_normal(const std::filesystem::path& ruta);

}  // namespace tavro::llave
