#pragma once
// Comparación de servicios de regla tal como la usan el plan y la resolución:
// la misma forma y, en tcp y udp, los mismos rangos en el mismo orden.

#include <span>

#include "proto/servicio.hpp"

namespace tavro::politica {

bool mismo_servicio(const proto::ServicioRegla& a, const proto::ServicioRegla& b);
bool mismos_servicios(std::span<const proto::ServicioRegla> a, std::span<const proto::ServicioRegla> b);

}  // namespace tavro::politica
