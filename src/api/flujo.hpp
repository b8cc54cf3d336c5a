#pragma once
// Leer y escribir la conexión de un cliente de la API: un socket Unix en
// Linux, una instancia de tubería con nombre en Windows. Ningún plazo aquí:
// los pone quien llama, y si vence, la operación en curso se cancela.

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include "kit/asio.hpp"
#include "proto/api.hpp"
#include "tavro/resultado.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::api {

// El error de Tavro de un código de Asio; lo da cada motor.
Error error_de_asio(const std::error_code& ec);

// Una petición entera: 4 bytes de largo en big-endian (como mucho
// `TOPE_DE_LA_PETICION`, o `TramaGrande`), el cuerpo y su decodificación.
// No lee nada más allá del cuerpo anunciado.
kit::Tarea<Resultado<proto::PeticionApi>> leer_peticion(windows::FlujoTuberia& flujo);

// Escribe todos los bytes; una escritura que no toma ninguno es un error.
kit::Tarea<Hecho> escribir_todo(windows::FlujoTuberia& flujo, std::span<const std::uint8_t> datos);

}  // namespace tavro::api
