#pragma once
// El bucle de supervisión: mantiene vivo un proceso de red aislado para la
// red activa y se pone entre él y el resto del servicio. En cada lanzamiento
// arma los datos de arranque y lanza; luego espera lo primero de siete cosas
// (un aviso, el final del proceso, una señal, una petición de la API, el tic
// de 600 s, el de 60 s y el plazo de una acción pendiente). Un proceso que
// termina se relanza tras una espera que se dobla de 1 s hasta 30 s; uno
// cuyos relays o descubrimiento cambia la política se relanza enseguida.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "kit/asio.hpp"
#include "kit/reloj.hpp"
#include "tavro/resultado.hpp"
#include "tunel/monitor/supervision.hpp"

namespace tavro::monitor {

inline constexpr std::chrono::seconds PRIMERA_ESPERA{1};
inline constexpr std::chrono::seconds ESPERA_MAXIMA{30};
// Un proceso que vivió más que esto vuelve a la primera espera.
inline constexpr std::chrono::seconds VIDA_QUE_REINICIA_LA_ESPERA{300};
// Lo que se espera a un proceso dado por perdido antes de terminarlo.
inline constexpr std::chrono::seconds PLAZO_DEL_PERDIDO{5};

// La espera siguiente a una que ya pasó: el doble, hasta 30 s.
kit::Duracion espera_siguiente(kit::Duracion espera);
// La espera antes de relanzar un proceso que vivió `vida`.
kit::Duracion espera_antes_de_relanzar(kit::Duracion espera, kit::Duracion vida);

struct EntradasSupervision {
  Monitor& monitor;
  const Configuracion& configuracion;
  std::span<const std::uint8_t, 32> llave;  // la semilla del equipo
  bool ipv4_instalada = false;
  Lanzadera& lanzadera;
  identidad::Bytes32 equipo{};
  std::optional<std::uint32_t> ipv4_en_la_red;
  // Espera una señal: true recarga, false parada (`sistema::esperar_senal`).
  std::function<kit::Tarea<bool>()> esperar_senal;
  kit::Duracion& espera;
};

kit::Tarea<Resultado<FinSupervision>> supervisar(EntradasSupervision e);

// Espera el final de un proceso dado por perdido; si a los 5 s sigue vivo,
// termina su Job (lo mata en Linux) y espera entonces.
kit::Tarea<sandbox::ResultadoDeEspera> esperar_perdido(ProcesoVigilado& proceso);

}  // namespace tavro::monitor
