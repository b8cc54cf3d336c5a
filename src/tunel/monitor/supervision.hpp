#pragma once
// Lo que comparten el bucle de supervisión, los avisos y los cambios del
// estado: el registro del monitor (sus aplicadores y su copia del estado), el
// de cada lanzamiento del proceso de red y el final del bucle.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "api/peticion_local.hpp"
#include "canal/canal.hpp"
#include "configuracion/configuracion.hpp"
#include "identidad/bytes.hpp"
#include "identidad/estado.hpp"
#include "identidad/modo_relay.hpp"
#include "kit/asio.hpp"
#include "kit/reloj.hpp"
#include "kit/ranura.hpp"
#include "nombres/nombres.hpp"
#include "pasarela/pasarela.hpp"
#include "politica/cortafuegos.hpp"
#include "proto/interno.hpp"
#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"
#include "tunel/monitor/vigentes.hpp"
#include "windows/sandbox/salida.hpp"

namespace tavro::monitor {

// El monitor de una vuelta del servicio. Los aplicadores faltan solo donde
// quien lo arma no los necesita (las pruebas del bucle); el servicio los
// pone siempre.
struct Monitor {
  explicit Monitor(identidad::EstadoRed e) : estado(std::move(e)) {}
  std::optional<Secreto> llave_control;  // la semilla de 32 bytes del nodo de control
  std::unique_ptr<pasarela::Pasarela> pasarela;
  std::unique_ptr<politica::Cortafuegos> cortafuegos;
  EquiposVigentes vigentes;
  identidad::EstadoRed estado;
  std::unique_ptr<nombres::Nombres> nombres;
  api::ColaDePeticiones* peticiones = nullptr;
};

// Lo que la red firma de relays y descubrimiento: si cambia, el proceso de
// red se relanza.
struct AjustesDeEnlace {
  std::optional<ModoRelay> relay;
  std::optional<bool> descubrimiento;
  friend bool operator==(const AjustesDeEnlace&, const AjustesDeEnlace&) = default;
};
AjustesDeEnlace ajustes_de_enlace(const identidad::EstadoRed& estado);

struct Salir {
  SituacionEquipo situacion;
};
struct CambiarRed {
  identidad::EstadoRed estado;
};
struct Reiniciar {};
using AccionPendiente = std::variant<Salir, CambiarRed, Reiniciar>;
struct Pendiente {
  AccionPendiente accion;
  kit::Instante plazo;
};

// Un proceso de red lanzado, tal como lo ve el bucle.
class ProcesoVigilado {
 public:
  virtual ~ProcesoVigilado() = default;
  // Se puede abandonar y volver a llamar.
  virtual kit::Tarea<sandbox::ResultadoDeEspera> esperar() = 0;
  // Termina su Job (en Linux, lo mata) con ese código.
  virtual Hecho terminar_trabajo(std::uint32_t codigo) = 0;
  // Le cierra el canal, le da un plazo y, si sigue, lo termina.
  virtual kit::Tarea<void> terminar() = 0;
  virtual canal::Canal& canal() = 0;
};

// Lanza procesos de red: crea la tubería de paquetes, arranca sus puentes con
// la interfaz y lanza el proceso en su aislamiento.
class Lanzadera {
 public:
  virtual ~Lanzadera() = default;
  virtual kit::Tarea<Resultado<std::unique_ptr<ProcesoVigilado>>> lanzar(proto::Inicio inicio) = 0;
};

// El trabajo de un lanzamiento.
struct Supervision {
  std::optional<std::vector<proto::RecursoVisto>> recursos_enviados;
  AjustesDeEnlace ajustes_al_lanzar;
  std::optional<Pendiente> pendiente;
  const Configuracion& configuracion;
  Monitor& monitor;
  std::map<std::uint64_t, kit::RanuraEmisor<proto::RespuestaApi>> respuestas_pendientes;
  std::set<identidad::Bytes32> declaraciones_conocidas;
  identidad::Bytes32 equipo_propio{};
  std::uint64_t siguiente_peticion = 0;
  std::optional<std::uint32_t> ipv4_al_lanzar;
  std::unique_ptr<ProcesoVigilado> proceso;
  // El reloj del runtime, para los plazos de las acciones pendientes.
  kit::Ejecutor ejecutor;
};

struct Parada {};
struct Fuera {
  SituacionEquipo situacion;
};
struct Reinicio {
  identidad::EstadoRed estado;
};
using FinSupervision = std::variant<Parada, Fuera, Reinicio>;

}  // namespace tavro::monitor
