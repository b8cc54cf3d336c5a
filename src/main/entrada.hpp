#pragma once
// La entrada del programa para todos sus papeles: la línea de órdenes, el
// servicio (`arrancar`), el proceso de red (`__red`), el instalador y las
// ejecuciones elevadas del panel.

#include <string>
#include <vector>

#include "proto/argumentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::entrada {

// Las órdenes que acepta el modo del panel, y `admin llave` sin nada más.
bool orden_del_panel(const proto::Argumentos& a);
// Las restricciones del modo del panel (código 5 para el panel).
Hecho restricciones_del_panel(const proto::Argumentos& a);
// Las órdenes con privilegios que dejan sus líneas de inicio y fin en el registro.
bool orden_anotada(proto::Comando comando);

// Todo lo que hace `main` tras fijar el papel y el registro, hasta el
// resultado de la orden.
Hecho ejecutar_programa(std::vector<std::string> palabras);

// El final: 0 si fue bien; si no, la trama de error (en modo panel), el
// error en la salida de errores, la línea de administrador si hace falta, y 1.
int terminar(const Hecho& resultado);

}  // namespace tavro::entrada
