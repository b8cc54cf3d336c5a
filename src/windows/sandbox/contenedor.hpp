#pragma once
// El nombre del perfil AppContainer del proceso de red, y de su regla del
// cortafuegos: "tavro.red." y el SID de la cuenta en que corre.

#include <string>

#include "tavro/resultado.hpp"
#include "tavro_windows/cuentas.hpp"

namespace tavro::sandbox {

inline constexpr std::size_t TOPE_NOMBRE_DE_CONTENEDOR = 64;

// "el SID de la cuenta es demasiado largo para el AppContainer: {}" si pasa de 64 bytes.
Resultado<std::string> nombre_del_contenedor(const windows::Sid& cuenta);

// "Tavro: entrada UDP de {}" con el nombre del perfil.
std::string nombre_de_la_regla(const std::string& contenedor);

inline constexpr const char* DESCRIPCION_DEL_PERFIL = "Tavro: proceso de red";
inline constexpr const char* DESCRIPCION_DE_LA_REGLA = "Tavro: lo que llega al proceso de red (UDP)";

}  // namespace tavro::sandbox
