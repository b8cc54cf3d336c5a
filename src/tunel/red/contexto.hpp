#pragma once
// `ContextoRed`: lo que comparten todas las tareas del proceso de red. Hay uno
// por proceso, se crea una vez y cada tarea guarda una referencia contada.
// Cada parte que cambia tiene su propio cerrojo; ninguno cubre el contexto
// entero y ninguno se tiene durante una espera.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/asio.hpp"
#include "kit/reloj.hpp"
#include "kit/cola.hpp"
#include "kit/ranura.hpp"
#include "kit/semaforo.hpp"
#include "nexo/conexion.hpp"
#include "nexo/endpoint.hpp"
#include "proto/enlace.hpp"
#include "proto/interno.hpp"
#include "tunel/red/almacen.hpp"
#include "tunel/red/paquete.hpp"
#include "tunel/red/tipos.hpp"
#include "tunel/red/zona.hpp"

namespace tavro::red {

using namespace std::chrono_literals;

// Una conexión que pasó el saludo, tal como la recibe un enlace. Las copias
// comparten la conexión.
struct ConexionEnlace {
  nexo::Conexion conexion;
  std::uint64_t epoca = 0;       // la del saludo del otro
  std::uint64_t numero = 0;      // el `conexion` del saludo del otro (0 si aceptó él)
  std::uint64_t generacion = 0;  // la pone el enlace al registrarla
  bool saliente = false;         // la llamó este equipo

  bool viva() const { return !conexion.motivo_cierre().has_value(); }
};

// El camino en uso de una conexión.
struct CaminoConexion {
  std::chrono::nanoseconds rtt{0};
  bool relay = false;
  std::string texto;
};
std::optional<CaminoConexion> camino_de_conexion(const ConexionEnlace& c);

// Lo que el enlace contesta a una consulta (el eco de un par).
struct RespuestaConsulta {
  proto::Info info;
  std::chrono::nanoseconds rtt{0};
  bool relay = false;
};
using Consulta = kit::RanuraEmisor<Resultado<RespuestaConsulta>>;

// El lado de envío de un enlace: cuatro colas hacia su tarea.
struct EnvioEnlace {
  static constexpr std::size_t CAPACIDAD_PAQUETES = 256;
  static constexpr std::size_t CAPACIDAD_CONEXIONES = 4;
  static constexpr std::size_t CAPACIDAD_CONSULTAS = 4;
  static constexpr std::size_t CAPACIDAD_MENSAJES = 16;
  kit::Emisor<Paquete> paquetes;
  kit::Emisor<ConexionEnlace> conexiones;
  kit::Emisor<Consulta> consultas;
  kit::Emisor<proto::Mensaje> mensajes;
  // El enlace vive mientras su cola de paquetes no esté cerrada.
  bool cerrado() const { return paquetes.cerrada(); }
};

using ListaDirecciones = std::shared_ptr<const std::vector<DireccionIp>>;

struct EntradaEquipo {
  // IPv6 del equipo, su IPv4 si la tiene y las IPv4 de los recursos de los
  // que es pasarela: los orígenes que se le aceptan y los destinos que van a él.
  ListaDirecciones direcciones;
  std::optional<EnvioEnlace> enlace;
};

struct TablaEquipos {
  std::unordered_map<IdEquipo, EntradaEquipo, HashId> equipos;
  std::unordered_map<DireccionIp, IdEquipo, HashDireccionIp> indice;
};

// La tabla de equipos con los enlaces, bajo su cerrojo.
struct GestorEnlaces {
  std::mutex m;
  TablaEquipos tabla;
};

// Lo que el proceso sabe de cada miembro conectado, para las vistas del monitor.
struct VistaEquipo {
  std::optional<ConexionEnlace> conexion;
  std::optional<proto::Info> info;
  std::uint64_t visto = 0;        // segundos Unix de la última vez que se le vio conectado
  std::uint8_t clase_camino = 2;  // 0 directo, 1 por relay, 2 sin camino
};

// El último latido aceptado del nodo de control.
struct EstadoLatido {
  std::uint64_t fecha = 0;
  bool avisado = false;  // ya se avisó de que los latidos no llegan
  std::optional<proto::Firmado> ultimo;
  kit::Instante desde{};
};

// La clase que los vecinos de control dan a cada miembro.
enum class ClaseDeEquipo : std::uint8_t { objetivo, vecino, otro };

class ContextoRed;
using Contexto = std::shared_ptr<ContextoRed>;

// Lo que un mensaje de control recibido necesita para atenderse.
struct MensajeRecibido {
  IdEquipo equipo{};
  ConexionEnlace conexion;
  proto::Mensaje mensaje;
  nexo::StreamEnvio respuesta;  // la mitad de envío del mismo stream
};
using ManejadorMensaje = std::function<kit::Tarea<Hecho>(Contexto, MensajeRecibido&)>;

// Los puntos donde el plano de control se engancha al camino de los datos.
// Todos son opcionales: sin ellos los datos fluyen igual.
struct GanchosControl {
  // Un manejador por variante de `Mensaje` (el índice es su `TipoMensaje`).
  std::array<ManejadorMensaje, 10> mensajes;
  // Tras adoptar una conexión ganadora: Info, latido, eventos, reconciliación.
  std::function<void(Contexto, const IdEquipo&, const ConexionEnlace&)> al_adoptar;
  // La clase de un miembro para la tarea de su enlace; sin gancho, `otro`.
  std::function<ClaseDeEquipo(ContextoRed&, const IdEquipo&)> clase_de_equipo;
  // Un miembro pasó a alcanzable (una conexión adoptada) o no (una llamada fallida).
  std::function<void(Contexto, const IdEquipo&, bool)> marcar_conectado;
  // Tras renovar la tabla, con los miembros presentes.
  std::function<void(Contexto, const std::vector<IdEquipo>&)> recalcular_vecinos;
  // Una consulta de eco por una conexión viva.
  std::function<kit::Tarea<Resultado<RespuestaConsulta>>(Contexto, ConexionEnlace)> pedir;
  // Una reconciliación con un miembro conectado.
  std::function<void(Contexto, const IdEquipo&, const ConexionEnlace&)> lanzar_reconciliacion;
  // Llevar los eventos pendientes al nodo de control.
  std::function<void(Contexto, const IdEquipo&)> enlazar_nodo_de_control;
  // Un evento nuevo para la cola del nodo de control (el bucle principal lo
  // lleva además al monitor).
  std::function<void(Contexto, const proto::Evento&)> encolar_para_control;
  // Una orden de ping.
  std::function<void(Contexto, const proto::PingOrden&)> ping;
  // Las rutas del equipo que chocan con el rango IPv4 de la red, sin las de
  // la interfaz virtual.
  std::function<std::vector<proto::Choque>(const identidad::RangoIpv4&, const std::string& interfaz)> rutas_ipv4;
};

// Los plazos del proceso de red; las pruebas los acortan.
struct TiemposRed {
  kit::Duracion tic_enlace = 10s;
  kit::Duracion inactividad = 300s;
  kit::Duracion espera_inicial = 1s;
  kit::Duracion espera_maxima = 30s;
  kit::Duracion rellamada_inicial = 60s;
  kit::Duracion rellamada_fija = 30s;
  kit::Duracion rellamada_azar = 60s;
  kit::Duracion plazo_llamada = 10s;
  kit::Duracion plazo_saludo = 10s;
  kit::Duracion vigia_camino = 5s;
  kit::Duracion retiro_duplicada = 10s;
  kit::Duracion despedida = 2s;
  kit::Duracion aviso_grande = 10s;
  kit::Duracion plazo_mensaje = 10s;
  kit::Duracion vigilancia = 60s;
  kit::Duracion salud = 600s;
};

// La salida hacia la interfaz: la cola del escritor de la tubería de paquetes.
class SalidaTun {
 public:
  SalidaTun() = default;
  SalidaTun(kit::Emisor<Paquete> cola, std::size_t capacidad) : cola_(std::move(cola)), capacidad_(capacidad) {}
  // Pone el paquete en la cola del escritor, esperando hueco; un error de
  // tubería rota si el escritor ya terminó.
  kit::Tarea<Hecho> escribir(Paquete paquete);
  void soltar() { cola_ = {}; }

 private:
  kit::Emisor<Paquete> cola_;
  std::size_t capacidad_ = 0;
};

class ContextoRed {
 public:
  static constexpr std::size_t PERMISOS_SALUDO = 32;
  static constexpr std::size_t CAPACIDAD_AVISOS = 64;

  struct Datos {
    IdEquipo equipo{};
    std::vector<DireccionIp> direcciones;
    bool con_ipv4 = false;
    std::array<std::uint8_t, 16> dns{};
    std::vector<std::uint16_t> puertos_propios;
    std::map<IdEquipo, std::vector<nexo::Direccion>> pistas;
    std::string interfaz;
    TiemposRed tiempos;
  };

  ContextoRed(kit::Ejecutor ejecutor, Datos datos, nexo::Endpoint endpoint, SalidaTun tun,
              std::unique_ptr<AlmacenRed> almacen, kit::Emisor<proto::Aviso> avisos);
  ContextoRed(const ContextoRed&) = delete;
  ContextoRed& operator=(const ContextoRed&) = delete;

  const kit::Ejecutor ejecutor;
  // Fijos desde que se construye.
  const IdEquipo equipo;
  const IdEquipo id_red;
  const std::vector<DireccionIp> direcciones;
  const bool con_ipv4;
  const std::array<std::uint8_t, 16> dns;
  const std::vector<std::uint16_t> puertos_propios;
  const std::map<IdEquipo, std::vector<nexo::Direccion>> pistas;
  const std::string interfaz;
  const TiemposRed tiempos;

  nexo::Endpoint endpoint;
  SalidaTun tun;
  std::unique_ptr<AlmacenRed> almacen;
  kit::Semaforo saludos{PERMISOS_SALUDO};
  kit::Emisor<proto::Aviso> avisos;
  GestorEnlaces enlaces;

  std::mutex m_vistas;
  std::map<IdEquipo, VistaEquipo> vistas;

  std::mutex m_conexiones_abiertas;
  std::map<IdEquipo, std::uint64_t> conexiones_abiertas;

  std::mutex m_zona;
  ZonaCompartida zona;

  std::mutex m_latido;
  EstadoLatido latido;

  GanchosControl ganchos;

  ZonaCompartida zona_actual();
  // El id del nodo de control cuando es otro equipo.
  std::optional<IdEquipo> nodo_de_control();
};

}  // namespace tavro::red
