#include "ordenes/red_interna.hpp"

#include <utility>

#include "proceso_de_red/proceso_de_red.hpp"
#include "tunel/control/en_red.hpp"

namespace tavro::ordenes {

// Los papeles de invitación y de unión llegan con sus órdenes; mientras
// falten, `__red` dice que este programa no los trae.
Hecho orden_red_interna() {
  proceso_de_red::Papeles papeles;
  // El papel de red lleva el plano de control enganchado al camino de los datos.
  papeles.red = [](proceso_de_red::Arranque arranque) { return control::papel_de_red(std::move(arranque)); };
  return proceso_de_red::ejecutar(papeles);
}

}  // namespace tavro::ordenes
