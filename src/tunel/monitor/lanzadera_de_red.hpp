#pragma once
// La lanzadera del servicio: para cada lanzamiento una tubería de paquetes
// nueva con sus dos puentes hacia la interfaz (los del lanzamiento anterior
// se abortan antes) y el proceso de red en su aislamiento.

#include <memory>
#include <optional>

#include "canal/dispositivo.hpp"
#include "canal/puentes.hpp"
#include "kit/asio.hpp"
#include "tunel/monitor/supervision.hpp"
#include "windows/sandbox/lanzamiento.hpp"

namespace tavro::monitor {

// La interfaz y los puentes del lanzamiento en curso, para todos los
// lanzamientos de una vuelta del monitor.
struct PuentesTun {
  std::shared_ptr<canal::DispositivoVirtual> interfaz;
  std::optional<canal::PuentesDePaquetes> puentes;
};

class LanzaderaDeRed final : public Lanzadera {
 public:
  LanzaderaDeRed(kit::Ejecutor ejecutor, PuentesTun& puentes, sandbox::OpcionesDeLanzamiento opciones = {})
      : ejecutor_(std::move(ejecutor)), puentes_(puentes), opciones_(std::move(opciones)) {}
  kit::Tarea<Resultado<std::unique_ptr<ProcesoVigilado>>> lanzar(proto::Inicio inicio) override;

 private:
  kit::Ejecutor ejecutor_;
  PuentesTun& puentes_;
  sandbox::OpcionesDeLanzamiento opciones_;
};

}  // namespace tavro::monitor
