#include "ordenes/red_interna.hpp"

#include <utility>

#include "proceso_de_red/proceso_de_red.hpp"
#include "tunel/control/en_red.hpp"
#include "tunel/invitacion/canjes.hpp"
#include "tunel/invitacion/unirse.hpp"

namespace tavro::ordenes {

Hecho orden_red_interna() {
  proceso_de_red::Papeles papeles;
  // El papel de red lleva el plano de control enganchado al camino de los datos.
  papeles.red = [](proceso_de_red::Arranque arranque) { return control::papel_de_red(std::move(arranque)); };
  papeles.invitar = [](proceso_de_red::Arranque arranque) { return invitacion::atender_canjes(std::move(arranque)); };
  papeles.unirse = [](proceso_de_red::Arranque arranque) { return invitacion::unirse_desde_red(std::move(arranque)); };
  return proceso_de_red::ejecutar(papeles);
}

}  // namespace tavro::ordenes
