#pragma once
// Firma y verificación de declaraciones sobre los bytes en crudo: el texto del
// dominio de firma, un byte cero, el tipo en 32 bits big-endian y el cuerpo.
// El tipo va firmado, así que una firma hecha para un tipo no vale para otro.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "identidad/bytes.hpp"
#include "tavro/resultado.hpp"

namespace tavro::identidad {

using Firma = std::array<std::uint8_t, 64>;

// Los bytes que se firman: 24 más que el cuerpo.
std::vector<std::uint8_t> bytes_firmados(std::uint32_t tipo, std::span<const std::uint8_t> cuerpo);

// Una llave pública Ed25519 vale cuando su codificación se descomprime en un
// punto de la curva; una de orden pequeño también vale aquí (la verificación
// de una firma la rechaza después).
bool llave_valida(std::span<const std::uint8_t> llave);

// Las dos llaves valen (como `llave_valida`); una sola descompresión de cada una.
bool llaves_validas(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// "llave de largo inválido" si no tiene 32 bytes, "llave inválida" si no es un punto.
Hecho comprobar_llave(std::span<const std::uint8_t> llave);

// La llave pública de una semilla Ed25519 de 32 bytes.
Bytes32 publica_de_semilla(std::span<const std::uint8_t, 32> semilla);

// Firma determinista (RFC 8032) de los bytes firmados con la semilla.
Firma firmar_bytes(std::uint32_t tipo, std::span<const std::uint8_t> cuerpo,
                   std::span<const std::uint8_t, 32> semilla);

// Comprueba en orden: largo y validez del firmante ("firmante" sobre la
// causa), largo de la firma y la firma estricta (`NoAutorizado`).
Hecho verificar_bytes(std::uint32_t tipo, std::span<const std::uint8_t> cuerpo,
                      std::span<const std::uint8_t> firmante, std::span<const std::uint8_t> firma);

}  // namespace tavro::identidad
