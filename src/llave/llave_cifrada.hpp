#pragma once
// Imagen de 108 bytes de una llave cifrada con frase ("tavroLC1"): cabecera
// de 60 bytes (magia, parámetros Argon2id, sal y nonce), la semilla cifrada
// con XChaCha20-Poly1305 y su etiqueta. La cabecera es el dato asociado.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace tavro::llave {

inline constexpr std::size_t LARGO_LLAVE_CIFRADA = 108;
inline constexpr std::size_t LARGO_CABECERA = 60;
inline constexpr std::string_view MAGIA_LLAVE = "tavroLC1";

struct ParametrosArgon2 {
  std::uint32_t memoria = 65536;  // KiB
  std::uint32_t tiempo = 3;
  std::uint32_t hilos = 1;
};

// Topes al leer: un archivo preparado no puede pedir más que esto.
inline constexpr std::uint32_t MEMORIA_MAXIMA = 1048576;
inline constexpr std::uint32_t TIEMPO_MAXIMO = 16;
inline constexpr std::uint32_t HILOS_MAXIMOS = 8;

// Cifra una semilla de 32 bytes. `aleatorio` son los 40 bytes de sal y nonce
// (las pruebas los fijan; el uso normal los saca del generador del sistema).
Resultado<std::array<std::uint8_t, LARGO_LLAVE_CIFRADA>> sellar_llave(
    std::span<const std::uint8_t> semilla, std::span<const std::uint8_t> frase,
    const ParametrosArgon2& parametros, std::span<const std::uint8_t, 40> aleatorio);
Resultado<std::array<std::uint8_t, LARGO_LLAVE_CIFRADA>> sellar_llave(
    std::span<const std::uint8_t> semilla, std::span<const std::uint8_t> frase);

// Abre una imagen; `ruta` solo sirve para los mensajes.
Resultado<Secreto> abrir_llave(std::span<const std::uint8_t> imagen, std::span<const std::uint8_t> frase,
                               std::string_view ruta);

}  // namespace tavro::llave
