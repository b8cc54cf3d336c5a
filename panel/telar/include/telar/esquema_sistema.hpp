#pragma once
// El esquema de color del sistema, claro u oscuro, leído al empezar y
// seguido mientras la aplicación corre.
//
// - Windows: el valor AppsUseLightTheme (DWORD) de la clave de
//   personalización del usuario; 0 es oscuro, cualquier otra cosa claro.
// - Linux: el color-scheme de org.freedesktop.appearance que da el portal del
//   escritorio por el bus de sesión; 1 (prefiere oscuro) es oscuro, cualquier
//   otra cosa claro.
//
// Sin bus, sin portal, sin la clave o con un valor que no se entiende, el
// esquema es claro: es lo normal en muchas máquinas, así que el proceso entero
// deja como mucho una línea de registro por ello.

#include <functional>
#include <memory>
#include <string>

#include "telar/base.hpp"
#include "telar/tema.hpp"

namespace telar {

class Tarea;

// De dónde se lee. En Windows no hay nada que elegir.
struct OrigenEsquema {
  // Linux: la dirección del bus de sesión. Vacía: la de
  // DBUS_SESSION_BUS_ADDRESS o, sin ella, el bus de $XDG_RUNTIME_DIR. Nunca
  // se arranca un bus que no haya.
  std::string bus;
};

// Un seguimiento en marcha, en un hilo propio. Destruirlo lo para y espera a
// que el hilo acabe, sin esperar a ninguna respuesta del sistema.
class SeguidorEsquema {
 public:
  virtual ~SeguidorEsquema() = default;
};

// Lee el esquema de ahora. Bloquea (hasta unos segundos si el portal tarda):
// es para una tarea, no para el hilo de la ventana.
EsquemaColor leer_esquema_sistema(const OrigenEsquema& origen = {});

// Empieza a seguir el esquema. `al_cambiar` se llama desde el hilo del
// seguidor: primero con el esquema de ahora (leído cuando ya se escuchan los
// cambios, para no perder uno que llegue entre medias) y después con cada
// cambio que avise el sistema.
std::unique_ptr<SeguidorEsquema> seguir_esquema_sistema(std::function<void(EsquemaColor)> al_cambiar,
                                                        const OrigenEsquema& origen = {});

// La consulta del esquema como tarea: su respuesta llega como el mensaje que
// dé `a_mensaje`.
Tarea consultar_esquema_sistema(std::function<Mensaje(EsquemaColor)> a_mensaje, OrigenEsquema origen = {});

}  // namespace telar
