#pragma once
// Lo que une el seguidor del esquema de color (en su hilo) con el bucle de
// la aplicación (en el hilo de la ventana): el seguidor deja el esquema en un
// buzón y despierta el bucle; el bucle lo recoge en su vuelta siguiente y lo
// pasa por la suscripción. Sin nada en el buzón el bucle no hace nada.

#include <memory>
#include <mutex>
#include <optional>

#include "telar/widget.hpp"

namespace telar {

class EnlaceEsquema {
 public:
  EnlaceEsquema() = default;
  EnlaceEsquema(const EnlaceEsquema&) = delete;
  EnlaceEsquema& operator=(const EnlaceEsquema&) = delete;
  ~EnlaceEsquema();

  // Con `quiere`, que haya un seguidor (de la plataforma) en marcha; sin él,
  // que no lo haya.
  void ajustar(bool quiere, Plataforma& plataforma);
  // El esquema que llegó desde la última vez, si no es el mismo que se
  // entregó antes (el primero de cada seguidor se entrega siempre).
  std::optional<EsquemaColor> recoger();

 private:
  struct Buzon {
    std::mutex cerrojo;
    std::optional<EsquemaColor> nuevo;
  };
  std::shared_ptr<Buzon> buzon_ = std::make_shared<Buzon>();
  std::optional<EsquemaColor> entregado_;
  std::unique_ptr<SeguidorEsquema> seguidor_;
};

}  // namespace telar
