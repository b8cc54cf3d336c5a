#pragma once
// Solo para pruebas: un cliente QUIC mínimo sobre ngtcp2 y OpenSSL, sin nada
// de nexo, para hablar con el servidor como lo haría otra pila: con otra
// lista de grupos, sin llave, con un token elegido, o mandando solo su primer
// vuelo desde una dirección que luego calla.

#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_ossl.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kit/asio.hpp"
#include "kit/reloj.hpp"
#include "nexo/socket.hpp"

namespace nexo::pruebas {

using Datagrama = std::vector<std::uint8_t>;

struct OpcionesCrudo {
  std::string alpn = "tavro/prueba/1";
  std::string grupos = "X25519MLKEM768:X25519";  // lista de OpenSSL del cliente
  bool con_llave = true;                          // presenta una llave Ed25519 cruda
};

// El contexto TLS que comparten los clientes crudos de unas mismas opciones.
class ContextoCrudo {
 public:
  explicit ContextoCrudo(const OpcionesCrudo& opciones);
  ~ContextoCrudo();
  ContextoCrudo(const ContextoCrudo&) = delete;
  ContextoCrudo& operator=(const ContextoCrudo&) = delete;
  SSL_CTX* ctx() const { return ctx_; }
  const std::string& alpn_cable() const { return alpn_cable_; }

 private:
  SSL_CTX* ctx_ = nullptr;
  std::string alpn_cable_;
};

class ClienteCrudo {
 public:
  // `dcid`: el id con que llama (al azar si es nulo); `token`: el que lleva
  // su Initial. Su hora es la de `reloj`, la del runtime en que habla.
  ClienteCrudo(const ContextoCrudo& contexto, const kit::Reloj& reloj, const Direccion& local,
               const Direccion& servidor, const ngtcp2_cid* dcid = nullptr, std::span<const std::uint8_t> token = {});
  ~ClienteCrudo();
  ClienteCrudo(const ClienteCrudo&) = delete;
  ClienteCrudo& operator=(const ClienteCrudo&) = delete;

  bool valido() const { return conn_ != nullptr; }
  // Los datagramas que toca mandar ahora (el primero: el Initial con el ClientHello).
  std::vector<Datagrama> escribir();
  // 0, o el error de ngtcp2 (NGTCP2_ERR_DRAINING: el otro cerró).
  int leer(std::span<const std::uint8_t> datos);
  int vencer();
  std::chrono::nanoseconds hasta_el_vencimiento() const;

  bool hecho() const { return hecho_; }
  bool cerrado() const { return cerrado_; }
  // El nombre del grupo negociado ("X25519MLKEM768"); vacío sin handshake.
  std::string grupo() const;
  // El código con que el otro cerró, si cerró.
  std::optional<std::uint64_t> codigo_cierre() const;
  bool recibio_retry() const { return retry_; }

 private:
  std::uint64_t ahora() const;

  const kit::Reloj& reloj_;
  ngtcp2_conn* conn_ = nullptr;
  SSL* ssl_ = nullptr;
  ngtcp2_crypto_ossl_ctx* ossl_ = nullptr;
  ngtcp2_crypto_conn_ref referencia_{};
  ngtcp2_sockaddr_union local_{};
  ngtcp2_sockaddr_union remoto_{};
  ngtcp2_socklen largo_local_ = 0;
  ngtcp2_socklen largo_remoto_ = 0;
  bool hecho_ = false;
  bool cerrado_ = false;
  bool retry_ = false;
};

// Lo que lleva un Retry: el token y el id de conexión nuevo.
struct RetryLeido {
  Datagrama token;
  ngtcp2_cid scid{};
};
std::optional<RetryLeido> leer_retry(std::span<const std::uint8_t> datagrama);
// ¿Es un Initial que lleva token?
bool lleva_token(std::span<const std::uint8_t> datagrama);
// ¿Es una negociación de versión? Con las versiones que ofrece.
std::optional<std::vector<std::uint32_t>> leer_negociacion(std::span<const std::uint8_t> datagrama);

struct Conversacion {
  std::vector<Datagrama> enviados;
  std::vector<Datagrama> recibidos;
};

// El cliente habla con `servidor` por `socket` hasta que termina el handshake,
// el otro cierra o vence el plazo.
kit::Tarea<Conversacion> conversar(asio::ip::udp::socket& socket, ClienteCrudo& cliente, Direccion servidor,
                                   std::chrono::milliseconds plazo);

// Recibe un datagrama o nada si vence el plazo.
kit::Tarea<std::optional<Datagrama>> recibir_uno(asio::ip::udp::socket& socket, std::chrono::milliseconds plazo);

}  // namespace nexo::pruebas
