#pragma once
// Las líneas de registro del conjunto de herramientas (una fuente dañada que
// se omite, un SVG que no se puede usar...). El programa que lo usa decide a
// dónde van; sin eso, a la salida de errores.

#include <functional>
#include <string_view>

namespace telar {

using Registrador = std::function<void(std::string_view linea)>;

// Cambia el destino de las líneas; devuelve el anterior.
Registrador fijar_registro(Registrador destino);
void registrar(std::string_view linea);

}  // namespace telar
