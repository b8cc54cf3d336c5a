#pragma once
// Las dos tareas periódicas del proceso de red: la vigilancia de los
// certificados (cada 60 s) y el informe de salud (cada 600 s). Las dos
// corren mientras viva el proceso y no tienen camino de error.

#include <string>

#include "kit/asio.hpp"
#include "tunel/red/contexto.hpp"

namespace tavro::red {

kit::Tarea<void> vigilar_certificado(Contexto ctx, std::string interfaz, bool con_ipv4);
kit::Tarea<void> informe_de_salud(Contexto ctx);

// Una pasada de la vigilancia, sin esperar al reloj.
void pasada_de_vigilancia(const Contexto& ctx, const std::string& interfaz, bool con_ipv4);

// La forma de depuración de un choque de rutas, para el campo `choques`: la
// de la ruta del sistema que lo da.
std::string forma_de_depuracion(const proto::Choque& c);

}  // namespace tavro::red
