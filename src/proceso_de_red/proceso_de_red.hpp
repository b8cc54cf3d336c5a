#pragma once
// El papel oculto `__red`: convierte el programa en el proceso de red. Toma el
// canal interno de su salida estándar y la tubería de paquetes de su entrada,
// lee y valida el `Inicio`, comprueba su propio aislamiento y pasa al papel
// que el `Inicio` pide (red, invitación o unión), que corre en un runtime
// hasta terminar. Su salida de errores es la tubería del registro, que la
// entrada del programa ya dejó como única capa del registro, con el papel `red`.

#include <functional>
#include <optional>

#include "canal/primera_trama.hpp"
#include "inicio/inicio.hpp"
#include "kit/asio.hpp"
#include "proto/interno.hpp"
#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro::proceso_de_red {

// Lo que recibe el papel: los datos validados, el `Inicio` (sin la llave, que
// va aparte), la llave del equipo (32 bytes, la secreta del endpoint), el
// handle del canal interno y, para el papel de red, el de la tubería de
// paquetes. El papel construye su `Canal` y su tubería de paquetes en el runtime.
struct Arranque {
  InicioValidado validado;
  proto::Inicio inicio;
  Secreto llave;
  windows::Handle canal;
  std::optional<windows::Handle> tuberia_de_paquetes;
};

using Papel = std::function<kit::Tarea<Hecho>(Arranque)>;

// Los tres papeles (`red::proceso_de_red`, `invitacion::atender_canjes`,
// `invitacion::unirse_desde_red`), que da quien conecta `__red` con ellos.
struct Papeles {
  Papel red;
  Papel invitar;
  Papel unirse;
};

// El cuerpo de `__red` con los handles estándar del proceso. Un error termina
// el proceso con el estado 1 (lo imprime la entrada del programa).
Hecho ejecutar(const Papeles& papeles);

// Lo mismo con los handles ya tomados: `canal` es el del canal interno; sin
// `tuberia_de_paquetes` no hay tubería.
Hecho ejecutar_con(const Papeles& papeles, windows::Handle canal, std::optional<windows::Handle> tuberia_de_paquetes);

}  // namespace tavro::proceso_de_red
