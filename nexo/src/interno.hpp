#pragma once
// Piezas internas de nexo: el núcleo del endpoint, cada conexión sobre ngtcp2
// y el estado de sus streams. Todo corre en el hilo del runtime.

#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_ossl.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/espera.hpp"
#include "kit/temporizador.hpp"
#include "nexo/ajustes.hpp"
#include "nexo/conexion.hpp"
#include "nexo/endpoint.hpp"
#include "nexo/socket.hpp"

namespace nexo::detalle {

inline constexpr std::size_t LARGO_CID = 16;
inline constexpr std::size_t MAX_PAYLOAD_UDP = 1452;  // cabe en 1500 con IPv6 y UDP
inline constexpr std::size_t DATAGRAMAS_EN_COLA = 256;

// La hora del reloj del runtime en nanosegundos: la que se da a ngtcp2.
std::uint64_t ahora_ns(const kit::Reloj& reloj);
std::string texto_error_ngtcp2(int codigo);

// Contextos TLS del endpoint, uno de cliente y otro de servidor.
class Tls {
 public:
  static tavro::Resultado<std::unique_ptr<Tls>> crear(std::span<const std::uint8_t> semilla, const std::string& alpn,
                                                      bool solo_x25519);
  ~Tls();
  SSL_CTX* cliente() const { return cliente_; }
  SSL_CTX* servidor() const { return servidor_; }
  const std::string& alpn_cable() const { return alpn_cable_; }  // con su byte de largo

 private:
  Tls() = default;
  SSL_CTX* cliente_ = nullptr;
  SSL_CTX* servidor_ = nullptr;
  EVP_PKEY* llave_ = nullptr;
  std::string alpn_cable_;
};

// El grupo TLS negociado, por su número de registro.
std::optional<std::uint16_t> grupo_negociado(SSL* ssl);
// La llave pública cruda Ed25519 de una llave de OpenSSL.
std::optional<IdEquipo> id_de_llave(EVP_PKEY* llave);
std::string error_openssl();

struct EstadoStream {
  std::int64_t id = 0;
  bool local = false;
  bool bidi = false;
  // Envío: los datos se guardan hasta que el otro los confirma.
  std::deque<std::vector<std::uint8_t>> trozos;
  std::uint64_t base = 0;        // desplazamiento del primer byte de `trozos`
  std::uint64_t escrito = 0;     // bytes entregados por la aplicación
  std::uint64_t enviado = 0;     // bytes pasados a ngtcp2
  std::uint64_t confirmado = 0;  // bytes confirmados por el otro
  bool fin_pedido = false;
  bool fin_enviado = false;
  bool fin_confirmado = false;
  bool envio_cerrado = false;    // reiniciado por nosotros o parado por el otro
  std::optional<std::uint64_t> parado;  // STOP_SENDING del otro
  bool asa_envio = false;
  // Recepción.
  std::vector<std::uint8_t> recibido;
  std::uint64_t sin_acreditar = 0;
  std::optional<std::size_t> limite;  // el lector presente
  bool fin_recibido = false;
  std::optional<std::uint64_t> reiniciado;  // RESET_STREAM del otro
  bool recepcion_cerrada = false;  // dejamos de leer
  bool asa_recepcion = false;
  bool cerrado_en_ngtcp2 = false;

  bool tiene_pendiente() const {
    return !envio_cerrado && (enviado < escrito || (fin_pedido && !fin_enviado));
  }
};

class Nucleo;

class ConexionInterna : public std::enable_shared_from_this<ConexionInterna> {
 public:
  enum class Estado : std::uint8_t { handshake, lista, cerrando, drenando, cerrada };

  ConexionInterna(std::shared_ptr<Nucleo> nucleo, std::size_t socket, Direccion remoto, bool cliente);
  ~ConexionInterna();

  // Creación del lado cliente y del servidor (desde el primer Initial).
  tavro::Hecho iniciar_cliente(const IdEquipo& esperado);
  tavro::Hecho iniciar_servidor(const ngtcp2_pkt_hd& cabecera);

  void leer_paquete(const Direccion& origen, std::span<const std::uint8_t> datos);
  void escribir();
  void desbloquear() { bloqueada_ = false; escribir(); }
  void programar_escritura();
  // Cierre pedido por la aplicación (o al irse la última asa).
  void cerrar_aplicacion(std::uint64_t codigo, std::string_view motivo);
  // Cierre inmediato al cerrar el endpoint: se avisa al otro y se olvida.
  void cerrar_por_endpoint();

  Estado estado() const { return estado_; }
  bool abierta() const { return estado_ == Estado::handshake || estado_ == Estado::lista; }
  const std::optional<MotivoCierre>& motivo() const { return motivo_; }
  std::optional<tavro::Error> error_handshake() const { return error_handshake_; }

  // Datos de la conexión.
  bool cliente() const { return cliente_; }
  const std::optional<IdEquipo>& id_remoto() const { return id_remoto_; }
  const std::string& alpn() const { return alpn_; }
  std::optional<std::uint16_t> grupo() const { return grupo_; }
  std::optional<Camino> camino() const;
  std::optional<std::size_t> datagrama_max() const;
  Estadisticas estadisticas() const;

  // Streams.
  tavro::Resultado<std::optional<std::int64_t>> intentar_abrir(bool bidi);
  std::optional<std::int64_t> tomar_entrante(bool bidi);
  EstadoStream* stream(std::int64_t id);
  void soltar_envio(std::int64_t id);
  void soltar_recepcion(std::int64_t id);
  void acreditar(EstadoStream& s);
  tavro::Hecho escribir_en(std::int64_t id, std::span<const std::uint8_t> datos);
  tavro::Hecho terminar(std::int64_t id);
  void reiniciar(std::int64_t id, std::uint64_t codigo);
  void parar(std::int64_t id, std::uint64_t codigo);

  // Datagramas.
  tavro::Hecho enviar_datagrama(std::span<const std::uint8_t> datos);
  std::optional<std::vector<std::uint8_t>> tomar_datagrama();

  tavro::Error error_de_cierre() const;
  kit::ListaEsperas& esperas() { return esperas_; }
  const std::vector<std::string>& cids() const { return cids_; }
  const Direccion& remoto() const { return remoto_; }

  // Para los callbacks de ngtcp2 y OpenSSL.
  ngtcp2_conn* conn() { return conn_; }
  ngtcp2_crypto_conn_ref* referencia() { return &referencia_; }
  std::optional<IdEquipo> esperado_;
  bool id_no_coincide_ = false;

  // Callbacks.
  int al_handshake();
  int al_datos(std::uint32_t flags, std::int64_t id, const std::uint8_t* datos, std::size_t largo);
  int al_confirmar(std::int64_t id, std::uint64_t desplazamiento, std::uint64_t largo);
  int al_abrir_stream(std::int64_t id);
  int al_cerrar_stream(std::uint32_t flags, std::int64_t id, std::uint64_t codigo);
  int al_reiniciar_stream(std::int64_t id, std::uint64_t codigo);
  int al_parar_stream(std::int64_t id, std::uint64_t codigo);
  int al_datagrama(const std::uint8_t* datos, std::size_t largo);
  int al_ampliar_stream(std::int64_t id);
  void al_ampliar_streams() { despertar(); }
  int al_nuevo_cid(ngtcp2_cid* cid, std::uint8_t* token, std::size_t largo);
  int al_quitar_cid(const ngtcp2_cid* cid);

 private:
  tavro::Hecho crear_ssl();
  ngtcp2_path camino_inicial();
  tavro::Hecho completar_creacion(int rv, const ngtcp2_cid& scid);
  void armar_reloj();
  void al_vencer();
  std::uint64_t ahora_ns() const { return detalle::ahora_ns(reloj_.reloj()); }
  void fallo(int codigo_ngtcp2);
  void terminar_con(MotivoCierre motivo, bool olvidar_ya);
  bool enviar_paquete(const ngtcp2_path& camino, std::span<const std::uint8_t> datos);
  void cerrar_con(const ngtcp2_ccerr& error, MotivoCierre motivo);
  void iniciar_cierre_temporizado();
  std::uint64_t fin_cierre_ = 0;
  std::uint64_t llegados_cerrando_ = 0;  // paquetes recibidos ya cerrando
  std::int64_t ultimo_stream_ = -1;
  bool reloj_armado_ = false;
  void reenviar_cierre();
  void despertar() { esperas_.avisar_todas(); }
  void olvidar_stream_si_libre(std::int64_t id);

  std::weak_ptr<Nucleo> nucleo_;
  std::size_t socket_;
  Direccion remoto_;
  bool cliente_;
  Estado estado_ = Estado::handshake;
  std::optional<MotivoCierre> motivo_;
  std::optional<tavro::Error> error_handshake_;

  ngtcp2_conn* conn_ = nullptr;
  SSL* ssl_ = nullptr;
  ngtcp2_crypto_ossl_ctx* ossl_ = nullptr;
  ngtcp2_crypto_conn_ref referencia_{};
  ngtcp2_sockaddr_union local_sa_{};
  ngtcp2_sockaddr_union remoto_sa_{};
  std::vector<std::string> cids_;

  std::optional<IdEquipo> id_remoto_;
  std::string alpn_;
  std::optional<std::uint16_t> grupo_;

  std::map<std::int64_t, std::unique_ptr<EstadoStream>> streams_;
  std::set<std::int64_t> pendientes_;
  std::deque<std::int64_t> bidi_entrantes_;
  std::deque<std::int64_t> uni_entrantes_;
  std::deque<std::vector<std::uint8_t>> datagramas_entrantes_;
  std::deque<std::vector<std::uint8_t>> datagramas_salientes_;
  std::uint64_t datagramas_enviados_ = 0;
  std::uint64_t datagramas_recibidos_ = 0;
  std::uint64_t datagramas_descartados_ = 0;
  std::vector<std::uint8_t> paquete_cierre_;
  std::vector<std::uint8_t> lote_;  // paquetes del mismo tamaño que salen juntos

  kit::Temporizador reloj_;
  bool escritura_programada_ = false;
  bool bloqueada_ = false;  // esperando a que el socket admita más
  kit::ListaEsperas esperas_;
};

// Lo que tiene el usuario: al irse la última asa, la conexión se cierra.
struct AsaConexion {
  explicit AsaConexion(std::shared_ptr<ConexionInterna> c) : conexion(std::move(c)) {}
  ~AsaConexion();
  std::shared_ptr<ConexionInterna> conexion;
};

struct IntentoEntrante {
  std::string dcid;
  std::size_t socket = 0;
  Direccion remoto;
  std::vector<std::vector<std::uint8_t>> paquetes;
  bool resuelto = false;
};

class Nucleo : public std::enable_shared_from_this<Nucleo> {
 public:
  Nucleo(kit::Ejecutor ejecutor, Ajustes ajustes) : ejecutor_(std::move(ejecutor)), ajustes_(std::move(ajustes)) {}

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

 private:
  kit::Tarea<void> bucle_lectura(std::size_t socket);
  void procesar(std::size_t socket, const Direccion& origen, std::span<const std::uint8_t> datos);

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
  std::map<IdEquipo, std::vector<Direccion>> libreta_;
  kit::ListaEsperas esperas_intentos_;
  kit::ListaEsperas esperas_cierre_;
  bool cerrado_ = false;
  bool cerrado_fisico_ = false;
  std::size_t lectores_vivos_ = 0;
};

struct AsaEndpoint {
  explicit AsaEndpoint(std::shared_ptr<Nucleo> n) : nucleo(std::move(n)) {}
  ~AsaEndpoint() { nucleo->cerrar(); }
  std::shared_ptr<Nucleo> nucleo;
};

}  // namespace nexo::detalle
