#pragma once
// Estados de salida del programa de consola.

namespace tavro::estados {

inline constexpr int EXITO = 0;
inline constexpr int FALLO = 1;             // la orden falló
inline constexpr int SALIDA_CERRADA = 141;  // quien leía la salida estándar la cerró
inline constexpr int SALIDA_FALLIDA = 74;   // cualquier otro fallo al escribir la salida
inline constexpr int SERVICIO_DETENIDO = 10;  // `instalador detener` paró un servicio en marcha

}  // namespace tavro::estados
