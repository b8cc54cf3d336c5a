#pragma once
// Hilos con nombre para el trabajo bloqueante del sistema, y el arranque de un
// hilo cuyo resultado espera quien lo lanzó.

#include <functional>
#include <string>
#include <string_view>

#include "tavro/resultado.hpp"

namespace tavro::windows {

// Pone el nombre al hilo que llama (en Linux se corta a 15 bytes).
void nombrar_hilo_actual(std::string_view nombre);

// Corre `trabajo` en un hilo nuevo con ese nombre y espera su resultado. Si el
// hilo acaba sin darlo (una excepción), falla con `si_no_hay_resultado`.
Hecho en_hilo(std::string nombre, std::function<Hecho()> trabajo, std::string si_no_hay_resultado);

// Arranca un hilo suelto con ese nombre, que nadie espera. Falla si el sistema
// no da el hilo (std::thread lo dice con una excepción, que no sale de aquí).
Hecho hilo_suelto(std::string nombre, std::function<void()> cuerpo);

}  // namespace tavro::windows
