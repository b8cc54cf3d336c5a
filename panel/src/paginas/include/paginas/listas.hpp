#pragma once
// Las listas desplegables del panel: los ocho tipos de opción con el texto
// que muestra cada valor, las doce listas con sus opciones, su elegida, su
// marcador, su ancho y el mensaje de una elección, y los lados de una regla.
// Todas usan la lista de telar con su aspecto por omisión, texto 14 y relleno
// 5 y 10.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panel/mensajes.hpp"
#include "panel/opciones.hpp"
#include "paginas/piezas.hpp"
#include "telar/widgets.hpp"

namespace panel {

struct Panel;

// El texto de cada valor, hecho cada vez que se dibuja.
std::string texto_de_opcion(const OpcionEquipo& o);
std::string texto_de_opcion(const OpcionEtiqueta& o);
std::string texto_de_opcion(const std::optional<OpcionEtiqueta>& o);  // nada: "Todas las etiquetas"
std::string texto_de_opcion(const LadoMostrado& o);
std::string texto_de_vigilante(const std::optional<std::string>& o);  // nada: "Ninguno"
std::string texto_de_protocolo(std::uint8_t protocolo);

// Una lista del panel con sus ajustes comunes.
template <class T>
telar::Desplegable lista_del_panel(std::vector<T> opciones, std::optional<T> elegida,
                                   std::function<std::string(const T&)> mostrar, std::function<MensajePanel(T)> al_elegir) {
  return telar::desplegable<T>(std::move(opciones), std::move(elegida), std::move(mostrar),
                               [f = std::move(al_elegir)](T v) { return telar::Mensaje(f(std::move(v))); })
      .tamano(14)
      .relleno(telar::Relleno(5, 10));
}

// Los lados del formulario de reglas: todos, las etiquetas del catálogo y los
// equipos de la última respuesta, sin quitar ni juntar nada.
std::vector<LadoMostrado> opciones_de_lado(const Panel& panel);
// El filtro de etiquetas: nada primero, luego las del catálogo que lleva
// algún equipo, en el orden del catálogo.
std::vector<std::optional<OpcionEtiqueta>> opciones_de_filtro_etiqueta(const Panel& panel);

// Los equipos del comprobador de la política: "Elige un equipo", 220 de
// ancho; elegir manda `EquipoConsulta` con ese lado.
telar::Desplegable selector_equipo(std::vector<OpcionEquipo> equipos, std::optional<OpcionEquipo> elegido,
                                   std::size_t lado);

// Las demás listas, una por sitio.
telar::Desplegable lista_filtro_etiqueta(const Panel& panel);
telar::Desplegable lista_etiqueta_seleccion(std::vector<OpcionEtiqueta> alcance, std::optional<OpcionEtiqueta> elegida);
// El vigilante: "Ninguno" y los nombres de los equipos; `actual` es lo que
// se muestra cerrada. Elegir pide el cambio de política.
telar::Desplegable lista_vigilante(const Panel& panel, std::string actual);
telar::Desplegable lista_de_dias(std::vector<std::string> dias, std::optional<std::string> elegido);
telar::Desplegable lista_lado_desde(const Panel& panel, const std::vector<LadoMostrado>& lados);
telar::Desplegable lista_lado_hacia(const Panel& panel, const std::vector<LadoMostrado>& lados);
telar::Desplegable lista_servicio(const Panel& panel);
telar::Desplegable lista_protocolo(const Panel& panel);
telar::Desplegable lista_servidores(const Panel& panel);
telar::Desplegable lista_pasarela(std::vector<std::string> candidatas, std::optional<std::string> elegida);

}  // namespace panel
