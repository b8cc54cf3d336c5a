#pragma once
// La única fuente de bytes al azar del programa: el generador del sistema a
// través de libsodium (getrandom en Linux, RtlGenRandom en Windows, también
// bajo Wine). Sirve para llaves, nombres imprevisibles y semillas de los
// generadores rápidos. Pide `iniciar_sodio` al empezar el proceso.

#include <cstdint>
#include <span>

namespace tavro {

// Llena todo `destino`. No falla: si el sistema no da aleatorios, libsodium
// termina el proceso antes de devolver bytes previsibles.
void bytes_al_azar(std::span<std::uint8_t> destino) noexcept;

// 8 bytes al azar.
std::uint64_t numero_al_azar() noexcept;

}  // namespace tavro
