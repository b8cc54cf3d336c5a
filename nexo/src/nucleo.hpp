#pragma once
// El núcleo del endpoint: sus sockets y el bucle que lee de ellos, el reparto
// de paquetes por id de conexión, los intentos entrantes y la libreta de
// direcciones. Todo corre en el hilo del runtime.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "comun/cupo.hpp"
#include "descubrimiento/alcance_local.hpp"
#include "handshakes_en_curso.hpp"
#include "intento_entrante.hpp"
#include "kit/espera.hpp"
#include "kit/ranura.hpp"
#include "lindero/netmon.hpp"
#include "kit/temporizador.hpp"
#include "nexo/ajustes.hpp"
#include "nexo/endpoint.hpp"
#include "nexo/socket.hpp"
#include "tls.hpp"
#include "tokens_retry.hpp"
#include "vias_relay.hpp"

namespace nexo::detalle {

class ConexionInterna;
class ClienteRelay;

class Nucleo : public std::enable_shared_from_this<Nucleo> {
 public:
  Nucleo(kit::Ejecutor ejecutor, Ajustes ajustes);

  tavro::Hecho abrir();
  void cerrar();

  const kit::Ejecutor& ejecutor() const { return ejecutor_; }
  const Ajustes& ajustes() const { return ajustes_; }
  const IdEquipo& id() const { return id_; }
  const Tls& tls() const { return *tls_; }
  bool cerrado() const { return cerrado_; }
  std::vector<std::uint16_t> puertos() const;
  std::optional<std::size_t> socket_para(const Direccion& destino) const;
  Direccion local(std::size_t socket) const { return sockets_[socket]->local(); }

  // Envío de un paquete; false si el socket está lleno (hay que esperar).
  bool enviar(std::size_t socket, const Direccion& destino, std::span<const std::uint8_t> datos);
  bool enviar_lote(std::size_t socket, const Direccion& destino, std::span<const std::uint8_t> datos,
                   std::size_t segmento);
  void esperar_escritura(std::size_t socket, std::weak_ptr<ConexionInterna> conexion);

  void registrar_cid(const std::string& cid, const std::shared_ptr<ConexionInterna>& c);
  void olvidar_cid(const std::string& cid);
  void olvidar(const std::shared_ptr<ConexionInterna>& c);
  void recordar_direccion(const IdEquipo& id, const Direccion& d);
  std::vector<Direccion> direcciones(const IdEquipo& id) const;

  // Intentos entrantes.
  std::shared_ptr<IntentoEntrante> tomar_intento();
  kit::ListaEsperas& esperas_intentos() { return esperas_intentos_; }
  void rechazar(IntentoEntrante& intento);
  tavro::Resultado<std::shared_ptr<ConexionInterna>> aceptar(IntentoEntrante& intento);
  tavro::Resultado<std::shared_ptr<ConexionInterna>> crear_cliente(const IdEquipo& id, const Direccion& destino);
  kit::ListaEsperas& esperas_cierre() { return esperas_cierre_; }
  std::size_t lectores_vivos() const { return lectores_vivos_; }

  // Relays (nucleo_relay.cpp): las sesiones con los servidores, los caminos
  // por ellos y la perforación de los NAT hacia un camino directo.
  bool con_relays() const { return !relays_.empty(); }
  bool tiene_relay() const;
  kit::ListaEsperas& esperas_relay() { return esperas_relay_; }
  // La dirección por la que ngtcp2 llama a `id` a través del primer relay con sesión.
  std::optional<Direccion> via_para(const IdEquipo& id);
  Direccion local_relay() const { return vias_.local(); }
  kit::Tarea<std::vector<Direccion>> buscar_en_relays(const IdEquipo& id);
  void relay_arriba(std::size_t relay);
  void relay_observado(std::size_t relay);
  void por_relay(std::size_t relay, const IdEquipo& de, std::span<const std::uint8_t> paquete);
  void candidatos_de(std::size_t relay, const IdEquipo& de, std::vector<Direccion> candidatos);
  void enviar_crudo(const Direccion& destino, std::span<const std::uint8_t> datos);
  // Una conexión por relay terminó su handshake: se cuentan al otro los
  // candidatos propios para buscar un camino directo.
  void conexion_por_relay_lista(const ConexionInterna& c);

  // Avisos del transporte: al destino de los ajustes, o a la salida de errores.
  void avisar(std::string_view texto) const;
  EstadisticasEndpoint estadisticas() const;
  void contar_migracion() { ++estadisticas_.migraciones; }
  void contar_migracion_validada() { ++estadisticas_.migraciones_validadas; }
  // Tras un cambio mayor de la red: se renuevan los sockets en sus mismos
  // puertos y se revisan los caminos de las conexiones.
  void tras_cambio_de_red(const lindero::interfaces::State& nuevo);
  // Por qué se cerró el endpoint solo; nada si sigue abierto o lo cerró su dueño.
  const std::optional<tavro::Error>& fallo() const { return fallo_; }

 private:
  kit::Tarea<void> bucle_lectura(std::size_t socket);
  // El vigilante de la red (nucleo_red.cpp): uno por endpoint, y la tarea
  // que mira sus estados hasta que el endpoint se cierra.
  void vigilar_red();
  kit::Tarea<void> bucle_vigilancia(lindero::netmon::LectorEstado lector, kit::RanuraReceptor<bool> fin);
  // Tras un fallo al recibir: se avisa, se cuenta y se reasocia el socket en
  // el mismo puerto (el mismo objeto). false si no se pudo o si ya van demasiados seguidos: entonces
  // el endpoint se ha cerrado con el error.
  bool tras_fallo_de_recepcion(std::size_t socket, const tavro::Error& error, std::size_t& seguidos);
  void procesar(std::size_t socket, const Direccion& origen, std::span<const std::uint8_t> datos);

  // El camino de un Initial sin conexión (nucleo_admision.cpp): se valida su
  // token, se pide uno con Retry si hay muchos handshakes en curso, se hace
  // sitio tirando al más viejo sin validar y se pone en la cola.
  void admitir(std::size_t socket, const Direccion& origen, const ngtcp2_pkt_hd& cabecera, const std::string& dcid,
               std::span<const std::uint8_t> datos);
  void negociar_version(std::size_t socket, const Direccion& origen, const ngtcp2_version_cid& vc,
                        std::size_t largo);
  void enviar_retry(std::size_t socket, const Direccion& origen, const ngtcp2_pkt_hd& cabecera);
  // Un cierre en un Initial sin crear estado (intento rechazado, token malo).
  void cerrar_sin_estado(std::size_t socket, const Direccion& destino, const ngtcp2_pkt_hd& cabecera,
                         std::uint64_t codigo);
  // Tira un handshake en curso sin avisar al otro, que puede no existir.
  void descartar(IntentoEntrante& intento);
  void quitar_de_la_cola(const IntentoEntrante& intento);
  void recordar_rechazado(const std::string& dcid);
  // Bajo presión (Retry, descartes), se vigila cada poco hasta que no queda
  // ningún handshake en curso; entonces se devuelve la memoria al sistema.
  void bajo_presion();
  void armar_revision();
  void revisar_presion();
  // La hora del reloj del runtime, como la ve ngtcp2.
  std::uint64_t ahora_ns() const;
  void iniciar_relays();
  void parar_relays();
  bool enviar_por_relay(const Direccion& via, std::span<const std::uint8_t> datos, std::size_t segmento);
  void sondeo_recibido(std::size_t socket, const Direccion& origen, const Sondeo& s);
  std::vector<Direccion> candidatos_propios() const;
  void publicar(std::size_t relay);
  void intentar_perforar(const IdEquipo& id);
  kit::Tarea<void> perforar(IdEquipo id);
  // Tras una perforación que no llevó a un camino directo: otra más tarde,
  // cada vez más espaciadas, mientras siga la conexión por el relay.
  void programar_reintento(const IdEquipo& id, bool doblar = true);
  kit::Tarea<void> reintentar_perforacion(IdEquipo id, std::uint64_t turno, std::chrono::milliseconds espera);
  std::shared_ptr<ConexionInterna> relayada_con(const IdEquipo& id) const;

  kit::Ejecutor ejecutor_;
  Ajustes ajustes_;
  IdEquipo id_{};
  std::unique_ptr<Tls> tls_;
  std::vector<std::unique_ptr<SocketDatagramas>> sockets_;
  std::vector<bool> esperando_escritura_;
  std::vector<std::vector<std::weak_ptr<ConexionInterna>>> bloqueadas_;
  std::map<std::string, std::shared_ptr<ConexionInterna>> por_cid_;
  std::set<std::shared_ptr<ConexionInterna>> conexiones_;
  std::map<std::string, std::shared_ptr<IntentoEntrante>> intentos_;
  std::deque<std::shared_ptr<IntentoEntrante>> cola_intentos_;
  std::deque<std::string> rechazados_;
  HandshakesEnCurso en_curso_;
  TokensRetry tokens_;
  CupoPorSegundo cupo_versiones_;
  kit::Temporizador revision_;
  bool presion_ = false;           // hubo Retry o descartes y aún no se devolvió la memoria
  bool presion_reciente_ = false;  // los hubo desde la última revisión
  std::size_t calmas_ = 0;         // revisiones seguidas sin nada en curso
  std::map<IdEquipo, std::vector<Direccion>> libreta_;
  std::vector<std::shared_ptr<ClienteRelay>> relays_;
  ViasRelay vias_;
  kit::ListaEsperas esperas_relay_;
  std::map<IdEquipo, std::vector<Direccion>> candidatos_remotos_;
  std::set<IdEquipo> perforando_;
  struct Reintento {
    std::chrono::milliseconds espera{0};  // la de la última vez
    std::uint64_t turno = 0;              // solo el último reintento programado vale
  };
  std::map<IdEquipo, Reintento> reintentos_;
  std::uint64_t turnos_reintento_ = 0;
  kit::ListaEsperas esperas_intentos_;
  kit::ListaEsperas esperas_cierre_;
  EstadisticasEndpoint estadisticas_;
  std::optional<tavro::Error> fallo_;
  std::optional<lindero::netmon::MonitorRed> vigilante_;
  std::optional<kit::RanuraEmisor<bool>> fin_vigilancia_;  // soltarlo termina la vigilancia
  bool cerrado_ = false;
  bool cerrado_fisico_ = false;
  std::size_t lectores_vivos_ = 0;
};

struct AsaEndpoint {
  explicit AsaEndpoint(std::shared_ptr<Nucleo> n) : nucleo(std::move(n)) {}
  ~AsaEndpoint() {
    if (alcance) alcance->cerrar();
    nucleo->cerrar();
  }
  std::shared_ptr<Nucleo> nucleo;
  // La red local, con el descubrimiento encendido.
  std::shared_ptr<descubrimiento::AlcanceLocal> alcance;
};

}  // namespace nexo::detalle
