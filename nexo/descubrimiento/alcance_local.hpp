#pragma once
// Lo que el endpoint alcanza por su cuenta, sin servidores: los vecinos de la
// red local (el vecindario) y el puerto abierto en la pasarela (el mapeo).
// El endpoint lo crea con el descubrimiento encendido y lo consulta al llamar.

#include <memory>
#include <vector>

#include "descubrimiento/vecindario.hpp"
#include "kit/cancelable.hpp"
#include "mapeo/mapeador.hpp"
#include "nexo/ajustes.hpp"
#include "nexo/descubrimiento.hpp"

namespace nexo::descubrimiento {

class AlcanceLocal {
 public:
  // `puertos`: los locales del endpoint por familia (0 si no la tiene).
  static tavro::Resultado<std::shared_ptr<AlcanceLocal>> iniciar(const kit::Ejecutor& ejecutor, const Ajustes& ajustes,
                                                                 const IdEquipo& id, std::uint16_t puerto4,
                                                                 std::uint16_t puerto6);

  // Las direcciones de `id` que se saben en la red local; con `esperar`, si no
  // se sabe ninguna se pregunta y se espera el plazo de la búsqueda.
  kit::Tarea<kit::Cancelable<std::vector<Direccion>>> direcciones_de(IdEquipo id, bool esperar);
  // Las direcciones directas por las que este equipo se deja llamar.
  std::vector<Direccion> candidatos() const;
  EstadisticasDescubrimiento estadisticas() const;
  void cerrar();

 private:
  std::shared_ptr<Vecindario> vecindario_;
  std::shared_ptr<mapeo::Mapeador> mapeador_;
};

}  // namespace nexo::descubrimiento
