#pragma once
// El latido del nodo de control: cada 300 s firma una declaración de tipo 7
// (nunca parte del estado) con el id de la red, la hora y la raíz merkle de
// sus declaraciones. Cada miembro la acepta solo del nodo de control vigente,
// fresca y más nueva que la última; la reenvía por sus conexiones vivas y, si
// su raíz es otra, reconcilia con quien se la trajo. Sin latido nuevo en 600 s
// avisa una vez de que puede estar aislado.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "kit/asio.hpp"
#include "proto/documentos.hpp"
#include "tunel/control/conexion.hpp"

namespace tavro::control {

class PlanoControl;

// Cuánto se admite que un latido venga del futuro o del pasado.
inline constexpr std::uint64_t LATIDO_FUTURO = 300;
inline constexpr std::uint64_t LATIDO_PASADO = 900;

struct EstadoLatido {
  std::optional<proto::Firmado> ultimo;  // el último aceptado, tal como se firmó
  std::uint64_t fecha = 0;               // su `fecha`; 0 sin ninguno desde el último reinicio
  kit::Instante desde{};        // cuándo se aceptó, o cuándo empezó la espera
  std::optional<Id> control;             // el nodo de control de todo lo de arriba
  bool avisado = false;                  // ya se avisó de la falta en esta espera

  void reiniciar(const std::optional<Id>& nuevo_control, kit::Instante ahora);
};

// Las comprobaciones de un latido, en orden: tipo 7, firma válida, un nodo de
// control puesto y que sea el firmante, cuerpo `Latido`, id de red de 32 bytes,
// fecha mayor que `ultima`, de esta red, y no más de 300 s en el futuro ni
// 900 s en el pasado. El latido si pasa todas; nada si falla alguna.
std::optional<proto::Latido> comprobar_latido(const proto::Firmado& declaracion, const std::optional<Id>& control,
                                              const Id& id_red, std::uint64_t ultima, std::uint64_t ahora);

// De dónde llegó un latido: el par y su conexión.
struct OrigenLatido {
  Id equipo{};
  Conexion conexion;
};

// Acepta un latido firmado aquí (sin origen) o recibido de un par. Uno que no
// pasa las comprobaciones se ignora sin más.
void recibir_latido(const std::shared_ptr<PlanoControl>& plano, const proto::Firmado& declaracion,
                    const std::optional<OrigenLatido>& origen);

// Un tic de la vigilancia: firma el latido si este equipo es el nodo de
// control y le toca (`proximo`), o mira si falta el del nodo de control.
void tic_de_latido(const std::shared_ptr<PlanoControl>& plano, kit::Instante& proximo);

// La tarea de la vigilancia, para toda la vida del proceso: un tic cada 30 s,
// el primero enseguida.
kit::Tarea<void> vigilar(std::shared_ptr<PlanoControl> plano);

}  // namespace tavro::control
