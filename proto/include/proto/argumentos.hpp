#pragma once
// La línea de órdenes analizada: la orden, las palabras posicionales, los
// valores de las opciones que los toman y las banderas dadas.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "proto/error_argumentos.hpp"
#include "proto/orden.hpp"

namespace proto {

struct Argumentos {
  Comando comando = Comando::Ayuda;
  std::vector<std::string> posicionales;
  std::map<Opcion::Indice, std::string> valores;
  std::set<Opcion::Indice> banderas;

  // Las palabras tras el nombre del programa, ya sin las dos banderas globales.
  // Devuelve el primer error encontrado y nunca un resultado a medias.
  static ResultadoArgumentos<Argumentos> analizar(std::span<const std::string> palabras);

  // El valor dado a una opción que lo toma (puede ser vacío); nada si no se dio
  // o si es una bandera.
  std::optional<std::string_view> valor(Opcion opcion) const;
  // Si se dio la bandera; siempre no para una opción que toma valor.
  bool tiene(Opcion opcion) const;
};

// Quita, en su sitio y sin cambiar el orden de las demás, cada palabra igual a
// la bandera (`Panel` o `FraseStdin`); responde si quitó alguna. La entrada la
// aplica antes de analizar, así que pueden ir en cualquier sitio y repetirse.
bool quitar_bandera(std::vector<std::string>& palabras, Opcion bandera);

}  // namespace proto
