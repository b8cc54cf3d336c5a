#pragma once
// Una conexión sobre ngtcp2: su estado, su ciclo de vida (creación, lectura de
// paquetes, temporizador, cierre) y sus streams y datagramas. Todo corre en el
// hilo del runtime. El escritor de paquetes, la verificación TLS y los
// búferes de cada stream son piezas propias.

#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_ossl.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datagramas.hpp"
#include "escritor_paquetes.hpp"
#include "estado_stream.hpp"
#include "kit/espera.hpp"
#include "kit/temporizador.hpp"
#include "lindero/interfaces.hpp"
#include "nexo/conexion.hpp"
#include "reserva_bloques.hpp"
#include "verificacion_par.hpp"

namespace nexo::detalle {

class Nucleo;

class ConexionInterna : public std::enable_shared_from_this<ConexionInterna> {
 public:
  enum class Estado : std::uint8_t { handshake, lista, cerrando, drenando, cerrada };

  ConexionInterna(std::shared_ptr<Nucleo> nucleo, std::size_t socket, Direccion remoto, bool cliente);
  ~ConexionInterna();

  // Creación del lado cliente y del servidor (desde el primer Initial).
  tavro::Hecho iniciar_cliente(const IdEquipo& esperado);
  // `dcid_original`: si un token de Retry validó la dirección, el id con que
  // el cliente llamó antes del Retry; nulo si la dirección no está validada.
  tavro::Hecho iniciar_servidor(const ngtcp2_pkt_hd& cabecera, const ngtcp2_cid* dcid_original);

  void leer_paquete(const Direccion& origen, std::span<const std::uint8_t> datos);
  void escribir();
  void desbloquear() { bloqueada_ = false; escribir(); }
  // Con `tras_una_vuelta`, una vuelta más del runtime después: la que usa el
  // lector de los datagramas recién llegados para pasarlos a su destino.
  void programar_escritura(bool tras_una_vuelta = false);
  // Cierre pedido por la aplicación (o al irse la última asa).
  void cerrar_aplicacion(std::uint64_t codigo, std::string_view motivo);
  // Cierre inmediato al cerrar el endpoint: se avisa al otro y se olvida.
  void cerrar_por_endpoint();
  // Tras un cambio mayor de la red: una conexión saliente migra a la
  // dirección local nueva (validando el camino); las demás solo vuelven a
  // escribir, y el otro extremo, si migra, las sigue.
  void tras_cambio_de_red(const lindero::interfaces::State& nuevo);
  // Un handshake tirado para hacer sitio: se olvida sin mandar nada, porque
  // el otro puede ser una dirección falsa.
  void descartar();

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
  // Devuelve al otro el crédito de `n` bytes ya entregados al lector por trozos.
  void acreditar_leido(EstadoStream& s, std::size_t n);
  // Lo recibido, todo junto (el lector de todo el stream).
  std::vector<std::uint8_t> tomar_recibido(EstadoStream& s);
  // Lo recibido que quepa en `destino` (el lector por trozos), ya acreditado.
  std::size_t sacar_recibido(EstadoStream& s, std::span<std::uint8_t> destino);
  // Copia todo `datos` al stream.
  tavro::Hecho escribir_en(std::int64_t id, std::span<const std::uint8_t> datos);
  // Copia de `datos` lo que quepa sin pasar de ADELANTO_ESCRITOR por enviar;
  // devuelve cuánto copió.
  tavro::Resultado<std::size_t> escribir_parte(std::int64_t id, std::span<const std::uint8_t> datos);
  tavro::Hecho terminar(std::int64_t id);
  void reiniciar(std::int64_t id, std::uint64_t codigo);
  void parar(std::int64_t id, std::uint64_t codigo);

  // Datagramas.
  tavro::Hecho enviar_datagrama(std::span<const std::uint8_t> datos);
  tavro::Hecho enviar_datagrama(std::vector<std::uint8_t>&& datos);
  // Si cabe un datagrama de `tam` bytes ahora: el error que daría enviarlo, o nada.
  tavro::Hecho admite_datagrama(std::size_t tam) const;
  std::optional<std::vector<std::uint8_t>> tomar_datagrama() { return datagramas_.tomar(); }
  Datagramas& datagramas() { return datagramas_; }

  tavro::Error error_de_cierre() const;
  kit::ListaEsperas& esperas() { return esperas_; }
  // Quien lee datagramas espera en su propia lista: un datagrama que llega
  // despierta solo a sus lectores, no a cada tarea que espera algo de la
  // conexión. Cualquier otro cambio (el cierre, entre ellos) despierta a todos.
  kit::ListaEsperas& esperas_datagramas() { return esperas_datagramas_; }
  void despertar() {
    esperas_.avisar_todas();
    esperas_datagramas_.avisar_todas();
  }
  const std::vector<std::string>& cids() const { return cids_; }
  const Direccion& remoto() const { return remoto_; }
  // Los cambios del camino en uso (un NAT que cambia de puerto, el paso del
  // relay a un camino directo).
  std::uint64_t cambios_de_camino() const { return cambios_de_camino_; }
  // El que llamó pasa la conexión a `destino` si el camino se valida; sigue
  // por el actual mientras tanto y si no.
  void migrar_a(std::size_t socket, const Direccion& destino);

  // Para el escritor: un lote de paquetes al socket; false si está lleno.
  bool enviar_lote(const Direccion& destino, std::span<const std::uint8_t> datos, std::size_t segmento);

  // Para los callbacks de ngtcp2 y OpenSSL.
  ngtcp2_conn* conn() { return conn_; }
  ngtcp2_crypto_conn_ref* referencia() { return &referencia_; }
  VerificacionPar& verificacion() { return verificacion_; }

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
  // El fin de la validación de un camino nuevo: el de una migración tras un
  // cambio de la red o el paso del relay a un camino directo.
  int al_validar_camino(ngtcp2_path_validation_result resultado);

 private:
  tavro::Hecho crear_ssl();
  ngtcp2_path camino_inicial();
  // La dirección local del camino hacia `remoto`: la del socket, o la de los
  // caminos por relay en el lado que llamó.
  const ngtcp2_sockaddr_union& local_para(const Direccion& remoto, ngtcp2_socklen& largo) const;
  void revisar_camino();
  tavro::Hecho completar_creacion(int rv, const ngtcp2_cid& scid);
  void armar_reloj();
  void al_vencer();
  std::uint64_t ahora_ns() const;
  void fallo(int codigo_ngtcp2);
  void terminar_con(MotivoCierre motivo, bool olvidar_ya);
  bool enviar_paquete(const ngtcp2_path& camino, std::span<const std::uint8_t> datos);
  void cerrar_con(const ngtcp2_ccerr& error, MotivoCierre motivo);
  void iniciar_cierre_temporizado();
  void reenviar_cierre();
  void olvidar_stream_si_libre(std::int64_t id);

  std::weak_ptr<Nucleo> nucleo_;
  std::size_t socket_;
  Direccion remoto_;
  bool cliente_;
  Estado estado_ = Estado::handshake;
  std::optional<MotivoCierre> motivo_;
  std::optional<tavro::Error> error_handshake_;
  std::uint64_t fin_cierre_ = 0;
  std::uint64_t llegados_cerrando_ = 0;  // paquetes recibidos ya cerrando

  ngtcp2_conn* conn_ = nullptr;
  SSL* ssl_ = nullptr;
  ngtcp2_crypto_ossl_ctx* ossl_ = nullptr;
  ngtcp2_crypto_conn_ref referencia_{};
  VerificacionPar verificacion_;
  ngtcp2_sockaddr_union local_sa_{};
  ngtcp2_socklen largo_local_ = 0;
  ngtcp2_sockaddr_union remoto_sa_{};
  ngtcp2_sockaddr_union local_relay_sa_{};
  ngtcp2_socklen largo_local_relay_ = 0;
  std::uint64_t cambios_de_camino_ = 0;
  bool migrando_ = false;
  std::vector<std::string> cids_;

  std::optional<IdEquipo> id_remoto_;
  std::string alpn_;
  std::optional<std::uint16_t> grupo_;

  std::map<std::int64_t, std::unique_ptr<EstadoStream>> streams_;
  std::deque<std::int64_t> bidi_entrantes_;
  std::deque<std::int64_t> uni_entrantes_;
  Datagramas datagramas_;
  ReservaBloques reserva_;
  EscritorPaquetes escritor_;
  std::vector<std::uint8_t> paquete_cierre_;

  kit::Temporizador reloj_;
  std::uint64_t reloj_vence_ = UINT64_MAX;  // a qué hora está armado; UINT64_MAX: sin armar
  bool escritura_programada_ = false;
  bool vencido_programado_ = false;  // un vencimiento ya pasado espera su vuelta, sin reloj
  bool datagrama_por_entregar_ = false;  // llegó uno en la lectura en curso
  bool bloqueada_ = false;  // esperando a que el socket admita más
  kit::ListaEsperas esperas_;
  kit::ListaEsperas esperas_datagramas_;
};

// Lo que tiene el usuario: al irse la última asa, la conexión se cierra.
struct AsaConexion {
  explicit AsaConexion(std::shared_ptr<ConexionInterna> c) : conexion(std::move(c)) {}
  ~AsaConexion();
  std::shared_ptr<ConexionInterna> conexion;
};

}  // namespace nexo::detalle
