#pragma once
// Una vuelta del monitor: comprueba el certificado de este equipo, decide si
// instala su IPv4, crea la interfaz con sus direcciones, vigila su perfil de
// red, se suscribe a los rechazos, aplica la pasarela, la política y los
// nombres, y pasa todo al bucle de supervisión. Cuando el bucle vuelve, lo
// quita todo en orden y devuelve lo que dijo el bucle.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "canal/dispositivo.hpp"
#include "identidad/bytes.hpp"
#include "kit/asio.hpp"
#include "tavro/resultado.hpp"
#include "tunel/monitor/supervision.hpp"
#include "windows/sandbox/lanzamiento.hpp"

namespace tavro::monitor {

// Lo que el monitor pide a la interfaz virtual.
struct AjustesDeLaInterfaz {
  std::string nombre;
  std::uint32_t mtu = 1280;
  identidad::Ipv6 ipv6{};  // con /48
  std::optional<std::pair<std::uint32_t, std::uint8_t>> ipv4;  // dirección y prefijo del rango
};
using CrearInterfaz =
    std::function<Resultado<std::shared_ptr<canal::DispositivoVirtual>>(const AjustesDeLaInterfaz&,
                                                                               const kit::Ejecutor&)>;

struct EntradasDelMonitor {
  identidad::EstadoRed estado;
  const Configuracion& configuracion;
  std::span<const std::uint8_t, 32> llave;  // la semilla del equipo
  api::ColaDePeticiones* peticiones = nullptr;
  CrearInterfaz crear_interfaz;
  sandbox::OpcionesDeLanzamiento lanzamiento;
};

kit::Tarea<Resultado<FinSupervision>> arrancar(EntradasDelMonitor e);

// El perfil de red de la interfaz: un error, o si ya era privado.
void al_cambiar_perfil(const Hecho& resultado);

}  // namespace tavro::monitor
