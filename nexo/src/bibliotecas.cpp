/*
 * Reports the OpenSSL and ngtcp2 versions found at run time and probes one key exchange group.
 */
#include "nexo/bibliotecas.hpp"

#include <ngtcp2/ngtcp2.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <memory>

namespace nexo {

Bibliotecas bibliotecas() {
  Bibliotecas b;
  b.openssl = OpenSSL_version(OPENSSL_VERSION_STRING);
  b.ngtcp2 = ngtcp2_version(0)->version_str;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_method()), SSL_CTX_free);
  // A failed context allocation also gives false.
  b.x25519mlkem768 = ctx && SSL_CTX_set1_groups_list(ctx.get(), "X25519MLKEM768") == 1;
  return b;
}

}  // namespace nexo
