#pragma once
// Texto para personas: la salida estándar y la de errores del momento (las
// tuberías del panel, si la entrada las puso en su lugar).

#include <string_view>

#include "tavro/resultado.hpp"

namespace tavro::consola {

// Escribe y vacía la salida estándar, con un cerrojo reentrante. No devuelve
// error: si quien leía la cerró termina el proceso con 141 sin decir nada;
// ante otro fallo lo dice en la salida de errores y termina con 74.
void escribir_salida(std::string_view texto);

// Una escritura en la salida de errores; un fallo se ignora.
void escribir_error(std::string_view texto);

// Una tubería que quien lee ya cerró debe ser un error de escritura (el
// estado 141, una trama abandonada) y no una señal que mate el proceso. La
// entrada lo llama al arrancar; lo heredan los procesos hijos.
void preparar_escrituras();

namespace detalle {
// Lo da cada sistema: escribe todo en la salida estándar del momento.
Hecho escribir_en_salida_estandar(std::string_view texto);
// Lo mismo en la salida de errores del momento, sin informar de fallos.
void escribir_en_errores(std::string_view texto);
// Si el error es el de una tubería cerrada por quien leía.
bool es_tuberia_cerrada(const Error& error);
}  // namespace detalle

}  // namespace tavro::consola
