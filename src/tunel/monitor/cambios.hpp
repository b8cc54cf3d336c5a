#pragma once
// El servicio al día con el archivo de estado y con el proceso de red: la
// relectura del archivo (cada minuto, con la señal de recarga y con la
// petición `Recargar`), las renovaciones del nodo de control, las
// declaraciones que le faltan al proceso de red y los aplicadores (el
// cortafuegos, la pasarela y los nombres) tras cada cambio, con las líneas de
// auditoría y la decisión de salir, cambiar de red o arrancar de nuevo.

#include <string>
#include <vector>

#include "kit/asio.hpp"
#include "tunel/monitor/supervision.hpp"

namespace tavro::monitor {

// false si no se pudo mandar una orden al proceso de red: se da por perdido.
kit::Tarea<bool> recargar_estado(Supervision& s);

// Nunca falla: los fallos son líneas del registro.
void aplicar_cambios(Supervision& s);

// Los textos de auditoría de lo que cambió entre dos instantáneas, en su
// orden (revocados, altas y nombres nuevos, bajas, política, dominio).
std::vector<std::string> textos_de_cambios(const EquiposVigentes& antes, const EquiposVigentes& ahora,
                                           const identidad::EstadoRed& estado);

}  // namespace tavro::monitor
