/*
 * Checks an Ed25519 signature with OpenSSL, using the id's bytes directly as the raw public key;
 * any failure along the way counts as an invalid signature.
 */
#include "firma.hpp"

#include <openssl/evp.h>

#include <memory>

namespace nexo::relay {

bool firma_valida(const IdEquipo& id, std::span<const std::uint8_t> mensaje, std::span<const std::uint8_t> firma) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> llave(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, id.data(), id.size()), EVP_PKEY_free);
  if (!llave) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, llave.get()) != 1) return false;
  // OpenSSL can also return negative values on error, so only an exact 1 is accepted.
  return EVP_DigestVerify(ctx.get(), firma.data(), firma.size(), mensaje.data(), mensaje.size()) == 1;
}

}  // namespace nexo::relay
