/*
 * Derives a machine's identity, its raw Ed25519 public key, from the 32-byte private seed, so the
 * same seed gives the same id.
 */
#include "nexo/id.hpp"

#include <openssl/evp.h>

#include <memory>


namespace nexo {

tavro::Resultado<IdEquipo> id_de_semilla(std::span<const std::uint8_t> semilla) {
  if (semilla.size() != 32) return tavro::Error::mensaje("la llave del equipo no tiene 32 bytes");
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> llave(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, semilla.data(), semilla.size()), EVP_PKEY_free);
  IdEquipo id{};
  // Goes in as the buffer's capacity and comes back as the bytes written, hence the second check.
  std::size_t largo = id.size();
  if (!llave || EVP_PKEY_get_raw_public_key(llave.get(), id.data(), &largo) != 1 || largo != id.size())
    return tavro::Error::mensaje("llave Ed25519 inválida");
  return id;
}

}  // namespace nexo
