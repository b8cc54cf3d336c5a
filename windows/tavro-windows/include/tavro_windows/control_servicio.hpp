#pragma once
// El cliente del gestor de servicios: abrir, arrancar, detener y esperar,
// saber si existe, borrar y configurar el servicio `tavro`. La lógica (qué
// código es «no existe», la regla de sondeo de la espera, el orden de la
// configuración) es común; `ControlDeServicios` es el SCM en Windows,
// systemd en Linux donde corre, y el gestor modelo en las pruebas.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/runtime.hpp"
#include "tavro/resultado.hpp"

namespace tavro::windows::servicio {

inline constexpr std::uint32_t ACCESO_ARRANCAR = 0x10;        // SERVICE_START
inline constexpr std::uint32_t ACCESO_DETENER = 0x24;         // SERVICE_STOP | SERVICE_QUERY_STATUS
inline constexpr std::uint32_t ACCESO_CONSULTAR = 0x4;        // SERVICE_QUERY_STATUS
inline constexpr std::uint32_t ACCESO_BORRAR = 0x10000;       // DELETE
inline constexpr std::uint32_t ACCESO_CONFIGURAR = 0x2;       // SERVICE_CHANGE_CONFIG
inline constexpr std::uint32_t ERROR_NO_EXISTE = 1060;        // ERROR_SERVICE_DOES_NOT_EXIST
inline constexpr std::uint32_t ERROR_YA_EN_MARCHA = 1056;     // ERROR_SERVICE_ALREADY_RUNNING
inline constexpr std::uint32_t ERROR_NO_ACTIVO = 1062;        // ERROR_SERVICE_NOT_ACTIVE

// Lo que se usa de SERVICE_STATUS.
struct EstadoDelServicio {
  std::uint32_t estado = 0;     // dwCurrentState
  std::uint32_t espera_ms = 0;  // dwWaitHint
};

// Las cinco configuraciones de ChangeServiceConfig2W, en su orden.
struct Descripcion { std::u16string texto; };
struct AccionDeFallo {
  std::uint32_t tipo;  // SC_ACTION_RESTART = 1
  std::uint32_t retardo_ms;
  friend bool operator==(const AccionDeFallo&, const AccionDeFallo&) = default;
};
struct AccionesDeFallo {
  std::uint32_t reinicio_s;  // periodo tras el que se olvida la cuenta de fallos
  std::vector<AccionDeFallo> acciones;
};
struct FallosSinCaida { bool activo; };       // fFailureActionsOnNonCrashFailures
struct TipoDeSid { std::uint32_t tipo; };      // SERVICE_SID_TYPE_UNRESTRICTED = 1
struct PrivilegiosRequeridos { std::u16string multicadena; };  // cada nombre con su NUL y uno más
using Configuracion = std::variant<Descripcion, AccionesDeFallo, FallosSinCaida, TipoDeSid, PrivilegiosRequeridos>;

using ManejadorServicio = std::uintptr_t;

// Las llamadas del SCM que usa el cliente; cada una devuelve el error del
// sistema con su código.
class ControlDeServicios {
 public:
  virtual ~ControlDeServicios() = default;
  virtual Resultado<ManejadorServicio> abrir_gestor() = 0;  // SC_MANAGER_CONNECT
  virtual Resultado<ManejadorServicio> abrir_servicio(ManejadorServicio gestor, const std::u16string& nombre,
                                                      std::uint32_t acceso) = 0;
  virtual void cerrar(ManejadorServicio manejador) = 0;
  virtual Hecho iniciar(ManejadorServicio servicio, const std::vector<std::u16string>& argumentos) = 0;
  virtual Resultado<EstadoDelServicio> pedir_parada(ManejadorServicio servicio) = 0;  // ControlService STOP
  virtual Resultado<EstadoDelServicio> consultar(ManejadorServicio servicio) = 0;
  virtual Hecho borrar(ManejadorServicio servicio) = 0;
  virtual Hecho configurar(ManejadorServicio servicio, const Configuracion& c) = 0;
};

// El gestor del sistema: el SCM en Windows; en Linux systemd, y donde no
// corre, uno cuyas llamadas fallan diciendo que no hay gestor.
ControlDeServicios& control_del_sistema();

// Un servicio abierto; cierra su manejador al destruirse.
class ServicioAbierto {
 public:
  ServicioAbierto(ControlDeServicios& scm, ManejadorServicio h) : scm_(&scm), h_(h) {}
  ServicioAbierto(ServicioAbierto&& o) noexcept : scm_(o.scm_), h_(std::exchange(o.h_, 0)) {}
  ServicioAbierto& operator=(ServicioAbierto&&) = delete;
  ~ServicioAbierto() {
    if (h_) scm_->cerrar(h_);
  }
  ManejadorServicio manejador() const { return h_; }

 private:
  ControlDeServicios* scm_;
  ManejadorServicio h_;
};

// El sistema (o los dobles de prueba) sobre el que trabaja el cliente. Las
// esperas entre sondeos duermen en `rt`, con su reloj: el del sistema, o en
// las pruebas el virtual, que salta la espera sin gastarla.
struct Entorno {
  ControlDeServicios& scm;
  kit::Runtime& rt;
};
Entorno entorno_del_sistema();

inline constexpr std::string_view NOMBRE = "tavro";

// Nada: el servicio no está registrado.
Resultado<std::optional<ServicioAbierto>> abrir(Entorno e, std::string_view nombre, std::uint32_t acceso);
Hecho arrancar(Entorno e, const std::optional<std::string>& argumento);
// Verdadero si detuvo un servicio en marcha.
Resultado<bool> detener(Entorno e);
Hecho esperar_detenido(Entorno e);
Hecho esperar_parada(Entorno e, ManejadorServicio servicio, EstadoDelServicio ultimo);
Resultado<bool> existe(Entorno e);
Hecho borrar(Entorno e);
Hecho configurar(Entorno e, ManejadorServicio servicio, std::string_view descripcion,
                 const std::vector<std::string>& privilegios);

// Lo mismo sobre el gestor y el reloj del sistema.
inline Hecho arrancar(const std::optional<std::string>& argumento) { return arrancar(entorno_del_sistema(), argumento); }
inline Resultado<bool> detener() { return detener(entorno_del_sistema()); }
inline Hecho esperar_detenido() { return esperar_detenido(entorno_del_sistema()); }
inline Resultado<bool> existe() { return existe(entorno_del_sistema()); }
inline Hecho borrar() { return borrar(entorno_del_sistema()); }

}  // namespace tavro::windows::servicio
