#pragma once
// El cuerpo del servicio: lo que corre `arrancar`, como servicio del sistema
// (con los argumentos que le dio el gestor) o en primer plano (sin ellos).
// Prepara el registro, hace la limpieza de `olvidar`, no arranca sin red
// activa, lee la configuración, la llave y el estado, abre la API local y
// corre el monitor hasta que lo paran, volviendo a arrancarlo cuando él lo pide.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "api/peticion_local.hpp"
#include "configuracion/configuracion.hpp"
#include "kit/asio.hpp"
#include "proto/argumentos.hpp"
#include "tavro/resultado.hpp"
#include "tunel/monitor/arrancar.hpp"

namespace tavro::servicio {

// Las piezas del sistema que el cuerpo usa: la interfaz virtual, la API local
// y la limpieza de la desinstalación.
struct PiezasDelServicio {
  monitor::CrearInterfaz crear_interfaz;
  std::function<kit::Tarea<std::optional<api::ColaDePeticiones>>(const Configuracion&)> abrir_api;
  std::function<Hecho()> olvidar;
  sandbox::OpcionesDeLanzamiento lanzamiento;
};

// Qué hacer con los argumentos del servicio.
struct Arrancar {};
struct NoArrancar {};  // servicio sin red activa: para con éxito
struct Olvidar {};
using DecisionDeArgumentos = std::variant<Arrancar, NoArrancar, Olvidar, Error>;
DecisionDeArgumentos decidir_por_argumentos(const std::optional<Configuracion>& anterior,
                                            const std::optional<std::vector<std::string>>& argumentos);

// ["a", "b"]: cada argumento entre comillas, con sus escapes.
std::string lista_de_argumentos(const std::vector<std::string>& argumentos);

Hecho cuerpo_del_servicio(const std::optional<Configuracion>& anterior, const proto::Argumentos& opciones,
                          std::optional<std::vector<std::string>> argumentos, const PiezasDelServicio& piezas);

// La limpieza de `olvidar`: la regla del cortafuegos y el perfil del
// AppContainer del proceso de red de LocalService.
Hecho olvidar();

}  // namespace tavro::servicio
