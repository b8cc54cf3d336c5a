#pragma once
// Niveles de un registro y clase del proceso que lo escribe. Las palabras
// salen en cada línea del registro y se vuelven a leer al partirla: no cambian.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavro::registro {

// El índice es el de la línea: 0 ERROR … 4 TRACE. Un nivel «pasa» un máximo
// cuando su índice no es mayor que el del máximo.
enum class NivelRegistro : std::uint8_t { error = 0, aviso = 1, info = 2, depuracion = 3, traza = 4 };

// El papel que escribe: el servicio, el proceso de red o cualquier otra orden.
enum class ClaseDeProceso : std::uint8_t { monitor = 0, red = 1, orden = 2 };

std::string_view palabra(NivelRegistro nivel);
std::string_view palabra(ClaseDeProceso clase);

// Lectura exacta, byte a byte, de las palabras de una línea.
std::optional<NivelRegistro> nivel_de_palabra(std::string_view palabra);
std::optional<ClaseDeProceso> clase_de_palabra(std::string_view palabra);

// Celda del proceso, fijada una vez al arrancar. Mientras no se fija, los
// escritores ponen "orden". Devuelve false si ya estaba fijada (queda la primera).
bool fijar_clase_de_proceso(ClaseDeProceso clase);
ClaseDeProceso clase_de_proceso();

}  // namespace tavro::registro
