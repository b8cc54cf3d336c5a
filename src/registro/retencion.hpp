#pragma once
// Retención de los archivos del día: se quedan el de hoy y los de los 13 días
// anteriores. Dos salvaguardas frente a un reloj que salta: un archivo con
// fecha posterior a hoy no se borra nunca, y los 13 archivos más recientes
// anteriores a hoy se quedan siempre, de modo que un salto del reloj hacia
// delante no se lleva todo el registro de golpe. Con un archivo por día (un
// servicio que no se para) la regla es exactamente la de los 13 días.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::registro {

inline constexpr int DIAS_ANTERIORES_GUARDADOS = 13;

// "tavro-AAAA-MM-DD.log".
std::string nombre_de_dia(const std::chrono::year_month_day& fecha);
// La fecha de un nombre de archivo del día; nada si no lo es (prefijo y sufijo
// exactos, fecha de calendario válida).
std::optional<std::chrono::year_month_day> fecha_de_nombre(std::string_view nombre);

// De los nombres dados, los que hay que borrar con `hoy` como fecha.
std::vector<std::string> nombres_a_borrar(const std::vector<std::string>& nombres,
                                          const std::chrono::year_month_day& hoy);

}  // namespace tavro::registro
