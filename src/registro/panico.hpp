#pragma once
// Gancho de std::terminate: deja un ERROR con destino `tavro::panico` (la
// descripción y la traza de pila) antes de que el proceso muera.

#include <string>

namespace tavro::registro {

// Guarda el manejador anterior y pone el nuestro. Tras registrar, llama al
// anterior salvo si el registro ya llegó a un archivo (registro preparado o
// proceso de red, cuya salida de errores recoge el monitor).
void instalar_gancho_de_panico();

// Descripción del fallo en curso: la excepción que lo causó, si hay una.
std::string descripcion_del_panico();

// La traza de pila del hilo que llama (traza_linux.cpp, traza_win.cpp).
std::string capturar_traza();

}  // namespace tavro::registro
