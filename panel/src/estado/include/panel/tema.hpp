#pragma once
// El tema del panel: la paleta clara "Tavro" y la oscura "Tavro oscuro",
// con los tonos del fondo y del secundario cambiados por grises fijos, y el
// color de los iconos de las secciones.

#include "telar/estilos.hpp"
#include "telar/tema.hpp"

namespace panel {

telar::Tema tema(bool oscuro);

// El color del icono de una sección: el del texto para la que se muestra, un
// gris para las demás (según el tema sea oscuro o no). Siempre opaco.
telar::Color color_icono_seccion(bool seccion_mostrada, const telar::Tema& tema);
// El estilo de ese icono; estar el ratón encima no cambia nada.
telar::EstiloSvg estilo_icono_seccion(bool seccion_mostrada);

}  // namespace panel
