#pragma once
// Los vecinos de control: sin servidor, cada miembro mantiene unos pocos
// enlaces abiertos pase o no tráfico, y por ellos llegan a todos los latidos
// y las declaraciones. Se eligen en tres anillos que ordenan a los miembros
// por un hash con clave de su id: en cada anillo, el más cercano alcanzable a
// cada lado (saltando a los que hace poco no se alcanzaron, de los que se
// guardan hasta dos por lado para reintentarlos), más uno al azar que se
// renueva cada hora. Con pocos alcanzables, se enlaza con todos.

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "identidad/estado.hpp"
#include "kit/asio.hpp"
#include "tunel/control/conexion.hpp"

namespace tavro::control {

inline constexpr std::uint8_t ANILLOS = 3;
// Con menos alcanzables que esto, todos son objetivos.
inline constexpr std::size_t MINIMO_PARA_ANILLOS = 7;
// Vecinos inalcanzables que se guardan por lado y anillo.
inline constexpr std::size_t INALCANZABLES_POR_LADO = 2;

using ConjuntoIds = std::unordered_set<Id, identidad::HashBytes32>;

// Lo que la tarea del enlace de un miembro hace con él.
enum class ClaseDeEquipo : std::uint8_t {
  objetivo = 0,  // llama siempre que no tenga conexión viva
  vecino = 1,    // reintenta de vez en cuando
  otro = 2,      // el enlace puede acabar cuando esté ocioso
};

struct VecinosControl {
  ConjuntoIds objetivos;
  ConjuntoIds vecinos;
  ConjuntoIds inalcanzables;  // la última llamada falló y no ha conectado después
  std::optional<std::pair<Id, kit::Instante>> aleatorio;

  ClaseDeEquipo clase_de_equipo(const Id& id) const;
};

struct EleccionDeAnillos {
  std::vector<Id> objetivos;  // ordenados y sin repetidos
  std::vector<Id> vecinos;
};

// Lo que dicen los tres anillos (sin el miembro al azar): `presentes` son los
// miembros de la tabla; este equipo no se elige nunca.
EleccionDeAnillos elegir_en_anillos(const Id& id_red, const Id& propio, std::vector<Id> presentes,
                                    const ConjuntoIds& inalcanzables);

}  // namespace tavro::control
