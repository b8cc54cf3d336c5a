#pragma once
// Entre una operación confirmada y su ejecución: la comprobación que deja
// confirmarla y las palabras de su línea de órdenes, en la gramática del
// programa de consola. Las palabras nunca llevan el nombre del programa ni
// los argumentos del modo panel (los pone la ejecución elevada), y nunca una
// frase de paso: las frases van en la línea de la frase.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "panel/operacion.hpp"
#include "proto/orden.hpp"

namespace panel {

struct Panel;
struct OperacionPendiente;

using Palabras = std::vector<std::string>;

// Si el panel de confirmación puede confirmarse: mira la clase de la
// operación y sus tres frases (caracteres Unicode, no bytes; nada se recorta).
bool validar_operacion(const OperacionPendiente& pendiente);

// Añade la opción y su valor recortado; nada si el valor recortado queda vacío.
Palabras poner_opcion_con_valor(Palabras palabras, proto::Opcion opcion, std::string_view valor);
// Añade `--admin` y el valor tal cual, también vacío.
Palabras poner_opcion_admin(Palabras palabras, std::string_view valor);

// `red recurso`: declarar (nombre y dirección) o quitar (nombre).
struct PeticionRecurso {
  struct Declarar {
    std::string nombre;
    std::uint32_t ipv4 = 0;  // el primer octeto en el byte alto
  };
  struct Quitar {
    std::string nombre;
  };
  std::variant<Declarar, Quitar> forma;
};
Palabras palabras_de_recurso(const PeticionRecurso& peticion);

// Las palabras de una orden de la tabla de la gramática.
Palabras palabras_de(proto::Comando comando);
// La dirección con puntos: 192.168.1.10.
std::string ipv4_con_puntos(std::uint32_t direccion);

// Las palabras de una operación de una sola ejecución; nada para las que
// arman sus tareas (guardar un equipo, etiquetar una selección) y para la
// invitación, que sale del formulario (`palabras_de_invitacion`).
std::optional<Palabras> palabras_de_operacion(const Operacion& operacion);
Palabras palabras_de_invitacion(const Panel& panel);
Palabras palabras_de_union(const Panel& panel);

// Las ejecuciones de una ficha de equipo y de una selección.
Palabras palabras_de_renombrar(std::string_view nombre, std::string_view nuevo);
Palabras palabras_de_etiquetas(std::string_view nombre, std::string_view etiquetas);
Palabras palabras_de_ipv4(std::string_view nombre, const Ipv4Elegida& ipv4);

}  // namespace panel
