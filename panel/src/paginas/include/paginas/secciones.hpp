#pragma once
// Las páginas de cada sección y las capas que `Panel::vista` coloca. Cada
// una es una función pura del panel (y de la hora, la que la lee) en su
// propio archivo.

#include "paginas/aspecto.hpp"
#include "panel/panel.hpp"

namespace panel {

// Sección 0, "Equipos".
Elemento vista_equipos(const Panel& p);
// Sección 1, "Recursos".
Elemento vista_recursos(const Panel& p);
// Sección 2, "Política".
Elemento vista_politica(const Panel& p);
// Sección 3, "Administradores".
Elemento vista_administradores(const Panel& p);
// Sección 4, "Esta red".
Elemento vista_red(const Panel& p);
// Sección 5, "Redes": la lista de redes de este equipo y su tarjeta.
Elemento vista_redes_de_este_equipo(const Panel& p);
// Sección 6, "Auditoría".
Elemento vista_auditoria(const Panel& p);
// Sección 7, "Registro".
Elemento vista_registro(const Panel& p);

// La columna de la disposición de miembro.
Elemento vista_miembro(const Panel& p);
// La tarjeta del formulario abierto (la capa de encima la centra sobre el
// velo).
Elemento vista_formulario(const Panel& p, Formulario f);
// La tarjeta de confirmación de la operación que espera.
Elemento vista_confirmacion(const Panel& p);

// Este equipo en la red activa (al final de "Redes").
Elemento vista_este_equipo(const Panel& p);
// Las redes de este equipo: el botón que las carga o la lista.
Elemento vista_cargando(const Panel& p);
Elemento vista_redes(const Panel& p);
// El cuerpo y el botón del formulario de unirse, y los del de crear una red.
Elemento vista_unirse(const Panel& p);
Elemento vista_uniendose(const Panel& p);
Elemento vista_crear_red(const Panel& p);
Elemento validar_red_nueva(const Panel& p);

}  // namespace panel
