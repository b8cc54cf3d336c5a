#pragma once
// El vocabulario de 256 palabras (una por valor de byte) y lo que se escribe
// con él: la huella de un equipo y el respaldo en papel de la llave raíz.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace tavro::gestion {

extern const std::array<std::string_view, 256> LISTA_DE_PALABRAS;

inline constexpr std::size_t PALABRAS_DE_RESPALDO = 34;

// El byte de una palabra de la lista, igual byte a byte; nada si no está.
std::optional<std::uint8_t> byte_exacto(std::string_view palabra);

// El byte de una palabra tras pasarla a minúsculas (como se teclea).
std::optional<std::uint8_t> byte_de_palabra(std::string_view palabra);

// Cuatro palabras separadas por espacios, de la huella del equipo.
std::string huella_en_palabras(std::span<const std::uint8_t, 32> equipo);

// Copia propia de los 32 bytes de una llave.
std::array<std::uint8_t, 32> llave_a_bytes(std::span<const std::uint8_t, 32> llave);

// Las 34 palabras: los 32 bytes de la semilla y 2 de comprobación.
std::vector<std::string_view> respaldo_en_palabras(std::span<const std::uint8_t, 32> semilla);

// La semilla a partir de las palabras tecleadas, o el error que toque, en
// este orden: palabra que no es de la lista, número de palabras, comprobación.
Resultado<Secreto> llave_de_respaldo(std::string_view texto);

// Dos posiciones distintas entre 0 y 33, la menor primero, a partir de dos
// bytes al azar (las pruebas los eligen).
std::pair<std::uint8_t, std::uint8_t> posiciones_de_bytes(std::uint8_t b0, std::uint8_t b1);
std::pair<std::uint8_t, std::uint8_t> posiciones_a_confirmar();

// Para cada palabra de la línea, su byte o nada.
std::vector<std::optional<std::uint8_t>> leer_palabras(std::string_view linea);
// Para cada posición, el byte de la palabra del respaldo que hay en ella.
std::vector<std::optional<std::uint8_t>> palabras_en_posiciones(std::span<const std::uint8_t> posiciones,
                                                                std::span<const std::string_view> palabras);

}  // namespace tavro::gestion
