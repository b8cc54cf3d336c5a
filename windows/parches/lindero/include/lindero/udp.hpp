#pragma once
// El socket UDP de Tavro: todos los datagramas del transporte QUIC y las
// peticiones del cliente de mapeo de puertos pasan por `SocketUdp`.
//
// Un socket sobrevive a los cambios de la red del equipo: cuando el sistema
// lo invalida (un envío que da «broken pipe», una recepción que da «not
// connected») o cuando el transporte decide renovarlo tras un cambio de red,
// cierra su socket del sistema y asocia otro en la misma dirección y el
// mismo puerto, y el objeto que tiene quien lo usa sigue siendo el mismo.
// Mientras está cerrado, sus operaciones fallan con el error "socket closed"
// (un «broken pipe»: `es_socket_cerrado`).
//
// Uso, siempre desde el hilo del runtime que lo creó:
//
//   auto s = lindero::udp::enlazar(ejecutor, {asio::ip::address_v4::any(), 0});
//   // recibir: sin esperar; nada = no hay datagramas, hay que esperar.
//   for (;;) {
//     auto r = (*s)->recibir(bufer);
//     if (!r) ...error...;
//     if (!*r) { co_await (*s)->esperar_lectura(); continue; }
//     ... (*r)->origen, (*r)->largo, (*r)->segmento ...
//   }
//   // o varios lotes por llamada (`recibir_varios`): menos que los pedidos
//   // ya dice que no queda nada, y se vuelve a esperar.
//   // enviar: false = el búfer del sistema está lleno: esperar_escritura().
//
// Las esperas (`esperar_lectura`, `esperar_escritura`) vuelven cuando el
// socket está listo, o con un error; si durante la espera el socket se
// reasocia, siguen esperando en el nuevo sin que quien espera lo note. Se
// pueden abandonar (un plazo del kit que las envuelve): entonces vuelven con
// el error de cancelación y no consumen nada.
//
// Los registros llevan el destino "lindero::udp" (lindero/registro.hpp).
//
// El socket nuevo de una reasociación se crea en el espacio de red del hilo
// que reasocia (en Linux): quien use espacios de red reasocia desde un hilo
// del mismo espacio en que enlazó.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <variant>

#include <asio/ip/udp.hpp>

#include "kit/asio.hpp"
#include "tavro/resultado.hpp"

namespace lindero::udp {

using Direccion = asio::ip::udp::endpoint;

// La familia de una dirección pedida; en los mensajes, "V4" o "V6".
enum class FamiliaIp : std::uint8_t { V4, V6 };
const char* texto(FamiliaIp familia);

// Los búferes de recepción y de envío que se piden al sistema (7 MiB); el
// pedido es a lo que se pueda.
inline constexpr int TAMANO_BUFER = 7340032;
// Lo que recuerda un socket cerrado como segmentos por recepción.
inline constexpr std::size_t SEGMENTOS_GRO_CERRADO = 64;
// El mayor datagrama que acepta un envío conectado.
inline constexpr std::size_t MAX_ENVIO_CONECTADO = 2147483647;

// Las clases de error de E/S que deciden qué hace un socket ante un fallo.
enum class ClaseIo : std::uint8_t {
  bloquearia,   // «would block»: no está listo
  no_conectado, // «not connected»
  tuberia_rota, // «broken pipe»: también el "socket closed" propio
  reiniciada,   // «connection reset»: un ICMP de un envío anterior
  otra,
};
// La clase de un error de lindero (o de uno del sistema, por su código).
ClaseIo clase_io(const tavro::Error& error);
// El error de un socket cerrado: "socket closed", de la clase `tuberia_rota`.
tavro::Error error_socket_cerrado();
bool es_socket_cerrado(const tavro::Error& error);

// Un envío del transporte: `contenido` va a `destino` como datagramas de
// `segmento` bytes (el último puede ser menor); 0, un solo datagrama. Donde el
// sistema sabe partirlo (GSO) sale en una sola llamada.
struct Transmision {
  Direccion destino;
  std::span<const std::uint8_t> contenido;
  std::size_t segmento = 0;
  std::uint8_t ecn = 0;  // los dos bits ECN; hoy no se marcan
};

// Un lote recibido: `largo` bytes en el búfer, datagramas de `segmento`
// bytes del mismo origen (el último puede ser menor; igual a `largo` si es
// uno solo). `destino`: la IP local a la que llegó, si el sistema la dijo.
struct Recepcion {
  Direccion origen;
  std::size_t largo = 0;
  std::size_t segmento = 0;
  std::optional<asio::ip::address> destino;
};

namespace detalle {
struct EstadoDatagramas;
struct Conectado;
struct Cerrado;
class RanuraEspera;
}  // namespace detalle

class SocketUdp;
using SocketCompartido = std::shared_ptr<SocketUdp>;

// La única forma de crear un socket: lo asocia a `local` (IPv4 o IPv6; puerto
// 0, el que dé el sistema). IPv6 va con IPV6_V6ONLY: nunca llega IPv4 por él.
// Un puerto pedido que no es el asociado falla con
// "wrong port bound: V4: wanted: 5000 got 5001".
tavro::Resultado<SocketCompartido> enlazar(const kit::Ejecutor& ejecutor, const Direccion& local);

class SocketUdp {
 public:
  ~SocketUdp();  // cierra antes de irse
  SocketUdp(const SocketUdp&) = delete;
  SocketUdp& operator=(const SocketUdp&) = delete;

  // La dirección asociada de verdad (tras `enlazar` y tras cada reasociación),
  // o "socket closed".
  tavro::Resultado<Direccion> direccion_local() const;
  // Cuántos datagramas puede llevar un envío (al menos 1); cerrado, el último.
  std::size_t max_segmentos_gso() const;
  // Cuántos puede juntar una recepción; cerrado, 64.
  std::size_t max_segmentos_gro() const;
  bool puede_fragmentar() const;

  // Renueva el socket del sistema en la última dirección y puerto. Falla con
  // el error de la asociación, y entonces queda cerrado hasta la próxima.
  tavro::Hecho reenlazar();
  // Solo si está marcado como roto; si falla, sigue marcado y la siguiente
  // operación vuelve a intentarlo.
  tavro::Hecho reenlazar_si_hace_falta();
  // Marca el socket del sistema como inservible: la siguiente operación
  // reasocia antes de hacer nada.
  void marcar_roto();
  bool roto() const { return roto_.load(); }
  // Cierra el socket del sistema; dos veces no hace nada. `reenlazar` lo
  // vuelve a abrir (`reenlazar_si_hace_falta`, no).
  void cerrar();

  // Fija el otro extremo (el cliente de mapeo de puertos y su pasarela).
  tavro::Hecho conectar(const Direccion& remoto);
  // Sin esperar. Nada: no listo. 0 bytes recibidos: el socket se apagó.
  tavro::Resultado<std::optional<std::size_t>> recibir_conectado(std::span<std::uint8_t> bufer);
  tavro::Resultado<std::optional<std::size_t>> enviar_conectado(std::span<const std::uint8_t> datos);

  // Un lote, sin esperar; nada si no hay.
  tavro::Resultado<std::optional<Recepcion>> recibir(std::span<std::uint8_t> bufer);
  // Hasta `recepciones.size()` lotes de una vez, sin esperar: el i-ésimo en
  // la ranura i de `bufer`, partido en tantas ranuras iguales como
  // recepciones. Devuelve cuántos llenó (0: no había nada). Menos que los
  // pedidos: el socket se quedó sin datagramas (o lo que sigue es un fallo,
  // que da la próxima llamada), y quien lee puede volver a esperar sin la
  // lectura vacía que lo confirmaría. Los fallos, como los de `recibir`.
  tavro::Resultado<std::size_t> recibir_varios(std::span<std::uint8_t> bufer, std::span<Recepcion> recepciones);
  // false: el búfer del sistema está lleno y no salió (esperar_escritura).
  // Un fallo del envío mismo (un destino que no llega) se registra y el
  // envío cuenta como hecho: QUIC lo ve como una pérdida.
  tavro::Resultado<bool> enviar(const Transmision& transmision);

  // Esperan a que se pueda leer / escribir. Error: el de la espera, el de
  // una reasociación fallida, o "socket closed".
  kit::Tarea<tavro::Hecho> esperar_lectura();
  kit::Tarea<tavro::Hecho> esperar_escritura();

  // Solo para pruebas y diagnóstico: el socket del sistema de ahora (-1 cerrado).
  std::intptr_t nativo() const;

 private:
  friend tavro::Resultado<SocketCompartido> enlazar(const kit::Ejecutor&, const Direccion&);
  struct Estado;
  explicit SocketUdp(kit::Ejecutor ejecutor);
  tavro::Hecho reasociar_con_cerrojo();
  void cerrar_con_cerrojo();
  kit::Tarea<tavro::Hecho> esperar(bool lectura);

  kit::Ejecutor ejecutor_;
  mutable std::shared_mutex cerrojo_;
  std::unique_ptr<Estado> estado_;  // `estado_socket`: Conectado o Cerrado
  std::unique_ptr<detalle::RanuraEspera> espera_recepcion_;
  std::unique_ptr<detalle::RanuraEspera> espera_envio_;
  std::atomic<bool> roto_{false};
  // La última espera de lectura volvió y aún no se recibió nada.
  bool despertado_en_vano_ = false;
};

}  // namespace lindero::udp
