#pragma once
// El archivo de estado de la red activa visto desde el servicio: guardarlo
// sin pisar lo que una orden escribió entretanto, pasar a la red rotada y
// apartar la red cuando este equipo ya no está en ella.

#include <cstdint>
#include <optional>

#include "configuracion/configuracion.hpp"
#include "identidad/bytes.hpp"
#include "identidad/estado.hpp"
#include "tavro/resultado.hpp"
#include "tunel/monitor/vigentes.hpp"

namespace tavro::monitor {

// Toma el cerrojo de la red (el mismo que las órdenes que cambian la red),
// funde en `estado` las declaraciones del archivo y escribe el resultado. Así
// una declaración que una orden guardó después de la última lectura del
// servicio sigue en el archivo. Un fallo solo se registra ("no se pudo
// guardar el estado: {:#}"); el estado en memoria sigue por delante.
void guardar_estado(const redes::CarpetaDeDatos& carpeta, identidad::EstadoRed& estado, std::uint64_t ahora);
// Lo mismo, devolviendo el error en lugar de registrarlo.
Hecho guardar_estado_fundido(const redes::CarpetaDeDatos& carpeta, identidad::EstadoRed& estado,
                             std::uint64_t ahora);

// Nada si el estado no rotó; "este equipo ya no está en la red" si este
// equipo no está en la nueva; si no, el estado de la red nueva, ya escrito
// en el archivo de estado, con su línea de auditoría.
Resultado<std::optional<identidad::EstadoRed>> cambiar_a_red_rotada(const Configuracion& configuracion,
                                                                     const identidad::Bytes32& equipo,
                                                                     const identidad::EstadoRed& estado);

// Mueve el estado a «fuera» en la misma carpeta (con su línea de auditoría)
// y borra la marca de la red activa. Los fallos solo se registran.
void apartar_red(const Configuracion& configuracion, SituacionEquipo situacion);

}  // namespace tavro::monitor
