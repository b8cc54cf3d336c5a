#pragma once
// Los contextos TLS del endpoint y lo que se lee de una sesión TLS.

#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "nexo/id.hpp"
#include "tavro/resultado.hpp"

namespace nexo::detalle {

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

}  // namespace nexo::detalle
