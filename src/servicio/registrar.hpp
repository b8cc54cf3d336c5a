#pragma once
// El registro del servicio `tavro` en el gestor de servicios del sistema, que
// arranca el propio ejecutable con `arrancar`: el SCM en Windows (con sus
// acciones de fallo, su SID y sus privilegios) y una unidad de systemd en
// Linux. Lo usan `instalador registrar` y la activación tras crear,
// importar o cambiar de red.

#include <string>
#include <string_view>
#include <vector>

#include "tavro/resultado.hpp"

namespace tavro::servicio {

inline constexpr std::string_view NOMBRE_DEL_SERVICIO = "tavro";
inline constexpr std::string_view NOMBRE_PARA_MOSTRAR = "Tavro";
inline constexpr std::string_view DESCRIPCION_DEL_SERVICIO = "Tavro: red privada cifrada entre tus equipos";

// Los privilegios que el servicio pide, en su orden.
const std::vector<std::string>& privilegios_requeridos();

// "{} arrancar" con la ruta del ejecutable citada como un argumento.
std::string linea_de_orden(std::string_view ejecutable);

// La unidad de systemd del servicio (Type=notify) para ese ejecutable.
std::string unidad_de_systemd(std::string_view ejecutable);

// Crea el servicio o pone al día el que ya existe.
Hecho registrar_servicio();

}  // namespace tavro::servicio
