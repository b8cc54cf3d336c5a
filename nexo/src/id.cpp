#include "nexo/id.hpp"

#include <openssl/evp.h>

#include <memory>

namespace nexo {

namespace {
std::string hex(const std::uint8_t* p, std::size_t n) {
  static constexpr char cifras[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(cifras[p[i] >> 4]);
    s.push_back(cifras[p[i] & 0xF]);
  }
  return s;
}
}  // namespace

std::string id_corto(const IdEquipo& id) { return hex(id.data(), 5); }
std::string id_hex(const IdEquipo& id) { return hex(id.data(), id.size()); }

tavro::Resultado<IdEquipo> id_de_semilla(std::span<const std::uint8_t> semilla) {
  if (semilla.size() != 32) return tavro::Error::mensaje("la llave del equipo no tiene 32 bytes");
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> llave(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, semilla.data(), semilla.size()), EVP_PKEY_free);
  IdEquipo id{};
  std::size_t largo = id.size();
  if (!llave || EVP_PKEY_get_raw_public_key(llave.get(), id.data(), &largo) != 1 || largo != id.size())
    return tavro::Error::mensaje("llave Ed25519 inválida");
  return id;
}

}  // namespace nexo
