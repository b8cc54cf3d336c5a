/*
 * Signs and verifies announcements with Ed25519 through OpenSSL. To send, the body from cuerpo_de
 * passes through a_firmar and firmar, and con_firma appends the result; to check, the firmado
 * bytes kept by leer pass through a_firmar again, so both sides work on the same input.
 */
#include "descubrimiento/firma.hpp"

#include <openssl/evp.h>

#include <memory>

namespace nexo::descubrimiento {

namespace {
using Llave = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Contexto = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
}  // namespace

tavro::Resultado<Firma> firmar(std::span<const std::uint8_t> semilla, std::span<const std::uint8_t> datos) {
  if (semilla.size() != 32) return tavro::Error::mensaje("la llave del equipo no tiene 32 bytes");
  Llave llave(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, semilla.data(), semilla.size()), EVP_PKEY_free);
  Contexto ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  Firma f{};
  std::size_t largo = f.size();
  // No digest is named because Ed25519 does its own hashing, and OpenSSL signs with it only in a
  // single call over the whole data.
  if (!llave || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, llave.get()) != 1 ||
      EVP_DigestSign(ctx.get(), f.data(), &largo, datos.data(), datos.size()) != 1 || largo != f.size())
    return tavro::Error::mensaje("no se pudo firmar el anuncio");
  return f;
}

bool firma_valida(const IdEquipo& id, std::span<const std::uint8_t> datos, const Firma& firma) {
  Llave llave(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, id.data(), id.size()), EVP_PKEY_free);
  Contexto ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Only 1 is success, as OpenSSL may report errors with 0 or negative values. An id it can't load
  // as a key gives false, like a bad signature.
  return llave && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, llave.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), firma.data(), firma.size(), datos.data(), datos.size()) == 1;
}

tavro::Resultado<std::vector<std::uint8_t>> anuncio_firmado(const Anuncio& a, std::span<const std::uint8_t> semilla) {
  TAVRO_PROBAR(auto cuerpo, cuerpo_de(a));
  TAVRO_PROBAR(auto f, firmar(semilla, a_firmar(cuerpo)));
  return con_firma(std::move(cuerpo), f);
}

bool anuncio_autentico(const Mensaje& m) {
  // Questions carry no signature, so there is nothing to verify.
  if (m.tipo == Tipo::pregunta) return false;
  return firma_valida(m.anuncio.id, a_firmar(m.firmado), m.anuncio.firma);
}

}  // namespace nexo::descubrimiento
