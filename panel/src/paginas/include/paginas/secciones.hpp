#pragma once
// Las páginas de cada sección y las capas que `Panel::vista` coloca. Cada
// una es una función pura del panel (y de la hora, la que la lee) en su
// propio archivo.

#include "paginas/estilos.hpp"
#include "panel/panel.hpp"

namespace panel {

// La ayuda del dominio, la misma en "Esta red" y al crear una red.
inline constexpr const char* kAyudaDominio =
    "Los nombres de los equipos son NOMBRE.DOMINIO. El dominio debe ser «internal» o «home.arpa», o terminar en uno "
    "de ellos (p. ej. «casa.internal»): son los únicos reservados para redes privadas y nunca existirán en internet. "
    "Otro taparía nombres reales en tus equipos («.casa», por ejemplo, es un dominio público).";

// La sección que se muestra: las de solo el administrador principal (2, 3
// y 4) pasan a "Equipos" para los demás; `Panel.seccion` no cambia.
Seccion seccion_efectiva(const Panel& p);
// El documento SVG del icono de una sección.
std::string documento_de_icono(Seccion s);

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
// El título de una página de lecturas con "Actualizar", que vuelve a abrir
// la sección (y así la lee otra vez).
Elemento cabecera_de_lectura(std::string titulo, Seccion s);
// Sección 7, "Registro".
Elemento vista_registro(const Panel& p);

// La columna de la disposición de miembro.
Elemento vista_miembro(const Panel& p);
// La tarjeta del formulario abierto (la capa de encima la centra sobre el
// velo).
Elemento vista_formulario(const Panel& p, Formulario f);
// La tarjeta de confirmación de la operación que espera.
Elemento vista_confirmacion(const Panel& p);

// Las palabras de un texto: tramos sin blancos de Unicode (White_Space).
std::size_t contar_palabras(std::string_view s);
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
