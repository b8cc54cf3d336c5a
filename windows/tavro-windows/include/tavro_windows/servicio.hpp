#pragma once
// El programa como servicio `tavro`: el anfitrión que une los hilos que exige
// el gestor de servicios (el despachador, ServiceMain y el manejador de
// controles) con el hilo del propio programa, donde corre el cuerpo. Todo pasa
// por `GestorDeServicios`: el SCM en Windows, systemd o el primer plano en
// Linux, y un gestor falso en las pruebas, que ensaya sus carreras.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavro/resultado.hpp"

namespace tavro::windows::servicio {

// Estados y controles, con los valores del SCM.
inline constexpr std::uint32_t DETENIDO = 1;
inline constexpr std::uint32_t ARRANQUE_PENDIENTE = 2;
inline constexpr std::uint32_t PARADA_PENDIENTE = 3;
inline constexpr std::uint32_t EN_MARCHA = 4;
inline constexpr std::uint32_t CONTROL_PARAR = 1;
inline constexpr std::uint32_t CONTROL_PAUSAR = 2;
inline constexpr std::uint32_t CONTROL_CONTINUAR = 3;
inline constexpr std::uint32_t CONTROL_INTERROGAR = 4;
inline constexpr std::uint32_t CONTROL_APAGADO = 5;
inline constexpr std::uint32_t CONTROL_PARAMETROS = 6;
inline constexpr std::uint32_t ACEPTA_PARAR_APAGADO_PARAMETROS = 0x0D;
inline constexpr std::uint32_t ERROR_FUERA_DEL_SCM = 1063;        // ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
inline constexpr std::uint32_t ERROR_PROPIO_DEL_SERVICIO = 1066;  // ERROR_SERVICE_SPECIFIC_ERROR
inline constexpr std::uint32_t ERROR_NO_IMPLEMENTADO = 120;       // ERROR_CALL_NOT_IMPLEMENTED

// Lo que se informa con SetServiceStatus (tipo SERVICE_WIN32_OWN_PROCESS y
// punto de control 0 siempre).
struct EstadoInformado {
  std::uint32_t estado = 0;
  std::uint32_t controles = 0;
  std::uint32_t salida_win32 = 0;
  std::uint32_t salida_propia = 0;
  std::uint32_t espera_ms = 0;
  friend bool operator==(const EstadoInformado&, const EstadoInformado&) = default;
};

using ManejadorDeEstado = std::uintptr_t;  // SERVICE_STATUS_HANDLE; 0 es inválido

class GestorDeServicios {
 public:
  virtual ~GestorDeServicios() = default;
  // StartServiceCtrlDispatcherW con la tabla {nombre, `principal`}: vuelve
  // cuando el servicio se detuvo, o enseguida con el error del sistema.
  virtual Hecho despachar(const std::u16string& nombre) = 0;
  // RegisterServiceCtrlHandlerExW(nombre, `manejar_control`, nulo); 0 si falla.
  virtual ManejadorDeEstado registrar_manejador(const std::u16string& nombre) = 0;
  // SetServiceStatus; sus fallos se ignoran.
  virtual void informar(ManejadorDeEstado manejador, const EstadoInformado& estado) = 0;
};

GestorDeServicios& gestor_del_sistema();

// El cuerpo recibe los argumentos del servicio, o nada si no lo arrancó el
// gestor (primer plano).
using Cuerpo = std::function<Hecho(std::optional<std::vector<std::string>>)>;
// Los ganchos deben volver enseguida. El de recarga corre con el candado del
// anfitrión tomado: no debe volver a llamar al anfitrión.
using Gancho = void (*)();

Hecho ejecutar(std::string_view nombre, Cuerpo cuerpo, Gancho al_detener, Gancho al_recargar);
Hecho ejecutar(GestorDeServicios& gestor, std::string_view nombre, Cuerpo cuerpo, Gancho al_detener,
               Gancho al_recargar);

// Las entradas que llama el gestor.
void hilo_despachador(GestorDeServicios& gestor, std::u16string nombre);
void principal(const std::vector<std::u16string>& argv);
std::uint32_t manejar_control(std::uint32_t control, std::uint32_t tipo_evento, void* datos, void* contexto);

}  // namespace tavro::windows::servicio
