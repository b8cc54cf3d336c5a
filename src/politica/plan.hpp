#pragma once
// El plan del cortafuegos de un equipo: qué servicios acepta y de qué
// direcciones, según la política de la red, la política local y el cálculo
// de la pasarela. Es un valor que se vuelve a construir en cada aplicación;
// el cortafuegos compara el nuevo con el último aplicado para decidir si le
// basta con añadir y quitar direcciones.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "identidad/bytes.hpp"
#include "identidad/estado.hpp"
#include "pasarela/pasarela.hpp"
#include "politica/plano.hpp"
#include "proto/servicio.hpp"

namespace tavro::politica {

using PoliticaLocal = std::optional<std::vector<proto::ServicioRegla>>;

// La política local cierra la de la red solo cuando la red tiene política y
// esta lo permite (`solo_cerrar_local`); nunca la abre.
bool politica_local_en_vigor(const PoliticaLocal& politica_local, const identidad::EstadoRed& estado);

struct PlanCortafuegos {
  std::string alias;                         // la interfaz del túnel
  std::vector<proto::ServicioRegla> servicios;  // uno por regla resuelta; su posición es su grupo
  pasarela::PlanPasarela pasarela;
  PoliticaLocal local;                       // solo cuando está en vigor
  plano::MapaDirecciones direcciones;        // las dos familias de cada grupo, aunque estén vacías

  static PlanCortafuegos construir(std::string_view alias, const PoliticaLocal& politica_local,
                                   const identidad::EstadoRed& estado, const identidad::Bytes32& equipo,
                                   std::uint64_t t, const pasarela::PlanPasarela& pasarela);

  // Para cada grupo, los servicios que quedan tras cerrar con la política
  // local (o el del grupo solo, sin ella). Puede quedar vacío.
  std::vector<std::vector<proto::ServicioRegla>> servicios_efectivos() const;

  // Igualdad de planes: todo menos `direcciones`, cuyas diferencias son
  // justo lo que instala una aplicación incremental.
  bool mismo_plan(const PlanCortafuegos& otro) const;
};

}  // namespace tavro::politica
