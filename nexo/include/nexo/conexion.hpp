#pragma once
// Una conexión QUIC con otro equipo, ya autenticada, y sus streams. Las copias
// de `Conexion` comparten la misma conexión; cuando se va la última copia (y
// el último stream), el transporte la cierra y el otro lado lo ve enseguida.
// Una espera abandonada (al vencer un plazo que la envuelve) termina con el
// error «la espera se canceló», o con `kit::cancelada` donde no hay error.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kit/asio.hpp"
#include "kit/cancelable.hpp"
#include "nexo/id.hpp"
#include "nexo/socket.hpp"
#include "tavro/resultado.hpp"

namespace nexo {

namespace detalle {
class ConexionInterna;
struct AsaConexion;
}  // namespace detalle

// Por qué se cerró una conexión.
struct MotivoCierre {
  enum class Tipo : std::uint8_t {
    aplicacion_local,    // esta aplicación la cerró con un código
    aplicacion_remota,   // la otra aplicación la cerró con un código
    transporte_local,    // este transporte la cerró por un fallo
    transporte_remoto,   // el otro transporte la cerró (o la rechazó)
    inactividad,         // venció el plazo de inactividad
    handshake_agotado,   // el handshake no terminó a tiempo
    endpoint_cerrado,    // se cerró este endpoint
  };
  Tipo tipo = Tipo::transporte_local;
  std::uint64_t codigo = 0;
  std::string motivo;

  // Texto legible para los registros.
  std::string texto() const;
};

// El camino en uso. Por un relay, `remoto` es una dirección propia del
// transporte (0.x.y.z o 100::/64) que no lleva a ningún sitio fuera de él.
struct Camino {
  Direccion remoto;
  std::chrono::nanoseconds rtt{0};
  bool relay = false;  // va por un servidor de relay
  std::string texto() const;
};

struct Estadisticas {
  std::uint64_t paquetes_enviados = 0;
  std::uint64_t paquetes_recibidos = 0;
  std::uint64_t bytes_enviados = 0;
  std::uint64_t bytes_recibidos = 0;
  std::uint64_t datagramas_enviados = 0;
  std::uint64_t datagramas_recibidos = 0;
  std::uint64_t perdidos = 0;
};

// Mitad de envío de un stream. Al soltarla sin terminar, el stream se reinicia.
class StreamEnvio {
 public:
  StreamEnvio(std::shared_ptr<detalle::AsaConexion> asa, std::int64_t id);
  StreamEnvio(StreamEnvio&&) noexcept;
  StreamEnvio& operator=(StreamEnvio&&) noexcept;
  ~StreamEnvio();

  std::int64_t id() const { return id_; }
  // Pasa todos los bytes al transporte; espera mientras el control de flujo no deja.
  kit::Tarea<tavro::Hecho> escribir_todo(std::span<const std::uint8_t> datos);
  tavro::Hecho terminar();
  // Espera a que el otro lado confirme todo lo enviado o pare el stream.
  // Devuelve el código de parada si lo paró.
  kit::Tarea<tavro::Resultado<std::optional<std::uint64_t>>> esperar_confirmacion();
  void reiniciar(std::uint64_t codigo);

 private:
  std::shared_ptr<detalle::AsaConexion> asa_;
  std::int64_t id_;
};

// Mitad de recepción. Al soltarla sin haber leído el final, se pide parar.
class StreamRecepcion {
 public:
  StreamRecepcion(std::shared_ptr<detalle::AsaConexion> asa, std::int64_t id);
  StreamRecepcion(StreamRecepcion&&) noexcept;
  StreamRecepcion& operator=(StreamRecepcion&&) noexcept;
  ~StreamRecepcion();

  std::int64_t id() const { return id_; }
  // Lee hasta el final. Un stream más largo que `limite` falla y se para.
  kit::Tarea<tavro::Resultado<std::vector<std::uint8_t>>> leer_hasta_el_final(std::size_t limite);
  // Copia a `destino` lo siguiente que llegó, en orden, sin esperar a
  // llenarlo; devuelve cuántos bytes, o nada al final del stream. El otro solo
  // puede enviar más según se va leyendo, así que un stream de cualquier largo
  // pasa con memoria acotada y sin pedir memoria por cada trozo.
  kit::Tarea<tavro::Resultado<std::optional<std::size_t>>> leer(std::span<std::uint8_t> destino);
  void parar(std::uint64_t codigo);

 private:
  std::shared_ptr<detalle::AsaConexion> asa_;
  std::int64_t id_;
};

struct StreamBidi {
  StreamEnvio envio;
  StreamRecepcion recepcion;
};

class Conexion {
 public:
  explicit Conexion(std::shared_ptr<detalle::AsaConexion> asa) : asa_(std::move(asa)) {}

  // Espera al final del handshake (las conexiones aceptadas empiezan sin él).
  kit::Tarea<tavro::Hecho> handshake();

  IdEquipo id_remoto() const;
  std::string alpn() const;
  // El grupo de intercambio de claves negociado, por su número TLS; nada sin handshake.
  std::optional<std::uint16_t> grupo() const;
  std::optional<Camino> camino() const;
  // Cuántas veces cambió el camino en uso: un NAT que cambia de puerto, o el
  // paso de un relay a un camino directo.
  std::uint64_t cambios_de_camino() const;
  // Espera a que haya más de `vistos` cambios y devuelve el camino nuevo;
  // nada si la conexión se cierra antes.
  kit::Tarea<kit::Cancelable<std::optional<Camino>>> cambio_de_camino(std::uint64_t vistos);
  // El tamaño máximo de un datagrama ahora mismo; nada si no se pueden enviar.
  std::optional<std::size_t> datagrama_max() const;
  Estadisticas estadisticas() const;
  bool saliente() const;

  kit::Tarea<tavro::Resultado<StreamBidi>> abrir_bidi();
  kit::Tarea<tavro::Resultado<StreamEnvio>> abrir_uni();
  kit::Tarea<tavro::Resultado<StreamBidi>> aceptar_bidi();
  kit::Tarea<tavro::Resultado<StreamRecepcion>> aceptar_uni();

  // Sin esperar. Si hay demasiados en cola se descartan los más viejos.
  // Uno que no cabe falla con categoría `demasiado_grande` (ver `es_datagrama_grande`).
  tavro::Hecho enviar_datagrama(std::span<const std::uint8_t> datos);
  // Lo mismo sin copiarlo: la cola se queda con el búfer si lo acepta; si
  // falla, `datos` sigue intacto.
  tavro::Hecho enviar_datagrama(std::vector<std::uint8_t>&& datos);
  kit::Tarea<tavro::Resultado<std::vector<std::uint8_t>>> recibir_datagrama();

  void cerrar(std::uint64_t codigo, std::string_view motivo);
  // Nada mientras está abierta.
  std::optional<MotivoCierre> motivo_cierre() const;
  // Espera al cierre.
  kit::Tarea<kit::Cancelable<MotivoCierre>> cerrada();

  friend bool operator==(const Conexion& a, const Conexion& b) { return a.asa_ == b.asa_; }

 private:
  std::shared_ptr<detalle::AsaConexion> asa_;
};

// ¿Falló el envío porque el datagrama no cabe? Solo esa categoría: otra
// entrada inválida no es un datagrama grande.
bool es_datagrama_grande(const tavro::Error& error);

}  // namespace nexo
