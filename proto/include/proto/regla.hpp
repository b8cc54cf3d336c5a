#pragma once
// Una regla de acceso validada y su paso desde y hacia el mensaje firmado
// `Regla`. Al aplicar una política cada regla se convierte con
// `ReglaAcceso::desde_regla`: lo que no se entiende se rechaza entero.

#include "proto/documentos.hpp"
#include "proto/extremo.hpp"
#include "proto/servicio.hpp"
#include "tavro/resultado.hpp"

namespace proto {

struct ReglaAcceso {
  Extremo desde;
  Extremo hacia;
  ServicioRegla servicio;

  static tavro::Resultado<ReglaAcceso> desde_regla(const Regla& regla);
  // El mensaje que vuelve a convertirse en esta misma regla.
  Regla a_regla() const;

  bool operator==(const ReglaAcceso&) const = default;
};

}  // namespace proto
