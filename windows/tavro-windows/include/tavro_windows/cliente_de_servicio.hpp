#pragma once
// El extremo de cliente de la tubería del servicio: se abre, se comprueba que
// su dueño es el servicio (SYSTEM o Administradores; root en Linux) antes de
// escribir nada, y cada lectura y escritura tiene su propio plazo. Lo usan el
// cliente de la API de la línea de órdenes y el del panel.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tavro/resultado.hpp"
#include "tavro/valor_o_error.hpp"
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

// Lo que puede fallar en un intercambio, por pasos: cada cliente lo cuenta a
// su manera (la línea de órdenes con la cadena entera, el panel con una frase).
struct FalloDelIntercambio {
  enum class Paso : std::uint8_t { escritura, cabecera, grande, cuerpo };
  Paso paso;
  Error error;               // el de la E/S; vacío en `grande`
  std::uint64_t largo = 0;   // en `grande`, el largo anunciado
};

// Un intercambio por una tubería ya abierta: escribe la trama entera, lee los
// 4 bytes del largo (big-endian), rechaza un cuerpo de más de `tope` bytes
// antes de reservarlo y lee exactamente ese cuerpo.
ValorOError<std::vector<std::uint8_t>, FalloDelIntercambio> intercambiar_trama(TuberiaCliente& cliente,
                                                                             std::span<const std::uint8_t> trama,
                                                                             std::uint64_t tope);

}  // namespace tavro::windows
