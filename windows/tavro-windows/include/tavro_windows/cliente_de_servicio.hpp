#pragma once
// El extremo de cliente de la tubería del servicio: se abre, se comprueba que
// su dueño es el servicio (SYSTEM o Administradores; root en Linux) antes de
// escribir nada, y cada lectura y escritura tiene su propio plazo. Lo usan el
// cliente de la API de la línea de órdenes y el del panel.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "tavro/resultado.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro::windows {

class TuberiaCliente {
 public:
  TuberiaCliente(Handle handle, std::chrono::nanoseconds plazo) : handle_(std::move(handle)), plazo_(plazo) {}

  // Escribe todo, con el plazo en cada escritura: "failed to write whole
  // buffer" si una no toma ningún byte; "el servicio no respondió a tiempo" al vencer.
  Hecho escribir_todo(std::span<const std::uint8_t> datos);
  // Lee exactamente `destino.size()` bytes: "failed to fill whole buffer" si
  // el otro lado cierra antes (también con la tubería rota).
  Hecho leer_exacto(std::span<std::uint8_t> destino);

  const Handle& handle() const { return handle_; }

 private:
  Handle handle_;
  std::chrono::nanoseconds plazo_;
};

// Abre la tubería `nombre`, esperando mientras esté ocupada hasta `plazo`
// desde la llamada ("el servicio está ocupado"), y rechaza una cuyo dueño no
// sea SYSTEM ni Administradores: "{} no es del servicio (su dueño es {})".
// El cliente que devuelve usa el mismo plazo en cada lectura y escritura.
Resultado<TuberiaCliente> conectar_al_servicio(const std::string& nombre, std::chrono::nanoseconds plazo);

}  // namespace tavro::windows
