#pragma once
// Sesiones, subcapas y filtros de la plataforma de filtrado. Toda la política
// de paquetes del sistema se instala aquí: en Windows con WFP, en Linux con
// nftables, y en las pruebas con el motor en memoria (wfp_modelo.hpp), los
// tres detrás de la misma interfaz `PlataformaWfp`.
//
// La sesión es dinámica: al cerrarla (o al morir el proceso) desaparecen su
// subcapa y todos sus filtros, así que ningún filtro sobrevive al servicio.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tavro/direccion_ip.hpp"
#include "tavro/resultado.hpp"
#include "tavro_windows/cuentas.hpp"

namespace tavro::windows {

// Códigos de WFP (FWP_E_*) que los llamadores distinguen (Cortafuegos ignora el de
// filtro inexistente al reescribir la tabla entera).
inline constexpr std::int64_t WFP_FILTRO_INEXISTENTE = 0x80320003;
inline constexpr std::int64_t WFP_YA_EXISTE = 0x80320009;
inline constexpr std::int64_t WFP_SIN_TRANSACCION = 0x8032000C;
inline constexpr std::int64_t WFP_TRANSACCION_EN_CURSO = 0x8032000D;

struct RangoPuertos {
  std::uint16_t desde = 0;
  std::uint16_t hasta = 0;
  friend bool operator==(const RangoPuertos&, const RangoPuertos&) = default;
};

// La capa de un filtro; el valor numérico es el de la tabla del sistema.
enum class CapaWfp : std::uint8_t {
  EntradaV4 = 0,  // ALE_AUTH_RECV_ACCEPT_V4: autorización de conexiones entrantes
  EntradaV6 = 1,
  SalidaV4 = 2,   // ALE_AUTH_CONNECT_V4: autorización de conexiones salientes
  SalidaV6 = 3,
  ReenvioV4 = 4,  // IPFORWARD_V4: cada paquete reenviado
  ReenvioV6 = 5,
};
bool capa_es_v6(CapaWfp capa);
bool capa_de_entrada(CapaWfp capa);
bool capa_de_salida(CapaWfp capa);
bool capa_de_reenvio(CapaWfp capa);
const char* nombre_de_capa(CapaWfp capa);

// Condiciones de un filtro. En Linux el «LUID» de una interfaz es su índice.
namespace condicion {
struct InterfazLocal { std::uint64_t luid; };
struct InterfazFisicaDeLlegada { std::uint64_t luid; };
struct InterfazDeReenvio { std::uint64_t luid; };
struct DireccionRemota { DireccionIp direccion; };
struct Protocolo { std::uint8_t numero; };
struct PuertosLocales { RangoPuertos rango; };
struct PuertosRemotos { RangoPuertos rango; };
// El paquete AppContainer. En Linux es la cuenta del proceso aislado
// (`sid_de_usuario_unix`).
struct Paquete { Sid sid; };
}  // namespace condicion

using CondicionWfp =
    std::variant<condicion::InterfazLocal, condicion::InterfazFisicaDeLlegada, condicion::InterfazDeReenvio,
                 condicion::DireccionRemota, condicion::Protocolo, condicion::PuertosLocales,
                 condicion::PuertosRemotos, condicion::Paquete>;

// Un filtro que añadir: todas las clases de condición deben cumplirse; varias
// condiciones de la misma clase son alternativas (basta una), como en WFP.
struct FiltroWfp {
  CapaWfp capa = CapaWfp::EntradaV4;
  std::vector<CondicionWfp> condiciones;
  bool bloquear = false;  // si no, permite
  std::uint8_t peso = 0;
};

// Lo que se toma de un evento de rechazo.
struct EventoRechazo {
  std::uint64_t filtro = 0;
  std::optional<std::uint8_t> protocolo;
  std::optional<DireccionIp> origen;  // la dirección remota
  std::optional<std::uint16_t> puerto;  // el puerto local
  friend bool operator==(const EventoRechazo&, const EventoRechazo&) = default;
};
using ManejadorRechazo = std::function<void(const EventoRechazo&)>;

// Los campos de un evento de red tal como los entrega el sistema, para que la
// decodificación (`evento_de_rechazo`) sea la misma en todos los motores.
struct DatosEventoRed {
  std::uint32_t tipo = 0;              // FWPM_NET_EVENT_TYPE_*: 3 es un rechazo
  bool con_rechazo = false;            // trae el registro classifyDrop
  std::uint64_t id_filtro = 0;
  std::uint32_t banderas = 0;          // FWPM_NET_EVENT_FLAG_*
  bool ip_v6 = false;                  // ipVersion
  std::uint32_t remota_v4 = 0;         // número en orden de host
  std::array<std::uint8_t, 16> remota_v6{};
  std::uint8_t protocolo = 0;
  std::uint16_t puerto_local = 0;
};
inline constexpr std::uint32_t EVENTO_RECHAZO_CLASIFICACION = 3;
inline constexpr std::uint32_t BANDERA_PROTOCOLO = 0x1;
inline constexpr std::uint32_t BANDERA_DIRECCION_REMOTA = 0x4;
inline constexpr std::uint32_t BANDERA_PUERTO_LOCAL = 0x8;
inline constexpr std::uint32_t BANDERA_VERSION_IP = 0x100;

// Decodifica un evento y, si es un rechazo con su registro, llama al manejador.
void evento_de_rechazo(const ManejadorRechazo* manejador, const DatosEventoRed& datos);

// Qué subcapa añade la sesión.
enum class TipoSesion : std::uint8_t { politica, salidas };

// Si la sesión tiene una transacción abierta.
enum class EstadoTransaccion : std::uint8_t { sin_transaccion, en_transaccion };

// Un motor abierto con su sesión dinámica y la subcapa que añadió. Cerrarlo
// (destruirlo) quita la subcapa y todos sus filtros, y descarta la
// transacción abierta si la hay.
//
// La máquina de estados de las transacciones es una sola para todos los
// motores (wfp_transaccion.cpp); cada motor da solo sus operaciones
// primitivas, y la máquina las llama solo en el estado en que caben:
//   - sin_transaccion: empezar llama a `empezar()` y pasa a en_transaccion;
//     confirmar y abortar dan "no hay transacción en curso";
//   - en_transaccion: empezar da "ya hay una transacción en curso";
//     confirmar llama a `confirmar()`, abortar a `abortar()`, y los dos
//     vuelven a sin_transaccion;
//   - en los dos, alta y baja llaman a `anadir()` y `borrar()` con el estado.
// Una primitiva que falla no cambia el estado: un fallo al confirmar deja la
// transacción abierta, como en WFP, y el llamador la aborta. Los errores de
// mal uso los da la máquina sin llamar al motor, con los textos de
// wfp_errores.hpp. Las llamadas se serializan con un candado propio, así que
// el estado y la primitiva cambian a la vez.
class MotorWfp {
 public:
  MotorWfp() = default;
  MotorWfp(const MotorWfp&) = delete;
  MotorWfp& operator=(const MotorWfp&) = delete;
  virtual ~MotorWfp() = default;

  // Antes de llamar al motor se rechaza lo que cualquiera rechazaría
  // (`validar_filtro` y una lista de condiciones que no cabe en 32 bits).
  Resultado<std::uint64_t> anadir_filtro(const FiltroWfp& filtro);
  Hecho borrar_filtro(std::uint64_t id);
  Hecho empezar_transaccion();
  Hecho confirmar_transaccion();
  Hecho abortar_transaccion();
  EstadoTransaccion estado_transaccion() const;

 private:
  // Las primitivas de cada motor. Alta y baja reciben el estado: fuera de una
  // transacción se aplican ya; dentro, solo al confirmar.
  virtual Resultado<std::uint64_t> anadir(const FiltroWfp& filtro, EstadoTransaccion estado) = 0;
  virtual Hecho borrar(std::uint64_t id, EstadoTransaccion estado) = 0;
  virtual Hecho empezar() = 0;    // solo sin transacción
  virtual Hecho confirmar() = 0;  // solo con ella
  virtual Hecho abortar() = 0;    // solo con ella

  mutable std::mutex candado_;
  EstadoTransaccion estado_ = EstadoTransaccion::sin_transaccion;
};

// Una suscripción a los eventos de rechazo; se cancela al destruirse.
class SuscripcionRechazos {
 public:
  virtual ~SuscripcionRechazos() = default;
};

// El motor de filtrado de una máquina: abre sesiones y reparte rechazos.
class PlataformaWfp {
 public:
  virtual ~PlataformaWfp() = default;
  virtual Resultado<std::unique_ptr<MotorWfp>> abrir(TipoSesion tipo) = 0;
  virtual Resultado<std::unique_ptr<SuscripcionRechazos>> suscribir(ManejadorRechazo manejador) = 0;
};

// El motor del sistema: WFP en Windows, nftables en Linux.
PlataformaWfp& plataforma_wfp_del_sistema();

class SesionWfp {
 public:
  // Abre la sesión con la subcapa del tipo dado, en el motor del sistema o en el dado.
  static Resultado<SesionWfp> abrir(TipoSesion tipo);
  static Resultado<SesionWfp> abrir(PlataformaWfp& plataforma, TipoSesion tipo);

  Resultado<std::uint64_t> anadir_filtro(const FiltroWfp& filtro) { return motor_->anadir_filtro(filtro); }
  Hecho borrar_filtro(std::uint64_t id) { return motor_->borrar_filtro(id); }
  Hecho empezar_transaccion() { return motor_->empezar_transaccion(); }
  Hecho confirmar_transaccion() { return motor_->confirmar_transaccion(); }
  Hecho abortar_transaccion() { return motor_->abortar_transaccion(); }
  EstadoTransaccion estado_transaccion() const { return motor_->estado_transaccion(); }

  TipoSesion tipo() const { return tipo_; }

 private:
  SesionWfp(std::unique_ptr<MotorWfp> motor, TipoSesion tipo) : motor_(std::move(motor)), tipo_(tipo) {}
  std::unique_ptr<MotorWfp> motor_;
  TipoSesion tipo_;
};

// Orden de arbitraje dentro de una subcapa: el de más peso decide; a igual
// peso va antes el bloqueo, y luego el id menor. Lo comparten el motor en
// memoria y el de nftables, para que los dos den el mismo veredicto.
bool antes_en_arbitraje(const FiltroWfp& a, std::uint64_t id_a, const FiltroWfp& b, std::uint64_t id_b);

// Comprueba lo que cualquier motor rechazaría: una dirección de la otra
// familia que la capa, o un rango de puertos invertido.
Hecho validar_filtro(const FiltroWfp& filtro);

// Nombres y claves de las subcapas.
inline constexpr const char* NOMBRE_SUBCAPA_POLITICA = "Tavro: política de acceso";
inline constexpr const char* NOMBRE_SUBCAPA_SALIDAS = "Tavro: salidas del proceso de red";
inline constexpr std::uint16_t PESO_SUBCAPA = 0x100;
// El nombre visible de la subcapa de cada tipo de sesión.
const char* nombre_de_subcapa(TipoSesion tipo);

}  // namespace tavro::windows
