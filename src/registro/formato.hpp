#pragma once
// La línea del registro: "{hora} {proceso} {NIVEL} {destino}: {mensaje}\n",
// o la misma sin la hora, que es la que escribe el proceso de red.

#include <string>
#include <string_view>

#include "registro/nivel.hpp"
#include "tavro/reloj_de_pared.hpp"

namespace tavro::registro {

// "%Y-%m-%dT%H:%M:%S%.3f%:z", p. ej. 2026-03-05T14:07:09.042+01:00.
std::string texto_de_hora(const HoraLocal& hora);
// La hora actual del reloj en esa forma.
std::string marca_de_tiempo(const RelojDePared& reloj = reloj_de_pared());
// El desfase con dos puntos: "+01:00", "-03:30", "+00:00".
std::string texto_de_desfase(int desfase);
// "%Y-%m-%d".
std::string texto_de_fecha(const std::chrono::year_month_day& fecha);

// Cada LF pasa a ser " ⏎ ", para que un registro sea siempre una línea.
std::string aplanar_mensaje(std::string_view texto);
// Quita el blanco final (blanco de Unicode, no solo ASCII).
std::string_view recortar_final(std::string_view texto);

std::string formatear_linea(std::string_view hora, ClaseDeProceso proceso, NivelRegistro nivel,
                            std::string_view destino, std::string_view mensaje);
std::string formatear_linea_sin_hora(ClaseDeProceso proceso, NivelRegistro nivel, std::string_view destino,
                                     std::string_view mensaje);

}  // namespace tavro::registro
