#include "identidad/firma.hpp"

#include <sodium.h>

#include "tavro/secreto.hpp"
#include "tavro/textos_fijos.hpp"

namespace tavro::identidad {

namespace {

void iniciar_sodio() {
  // sodium_init es idempotente y seguro entre hilos; sin él no hay aleatorios.
  static const int hecho = sodium_init();
  (void)hecho;
}

// El punto neutro: se descomprime siempre, así que sumarlo solo prueba la otra llave.
constexpr std::array<std::uint8_t, 32> NEUTRO = {1};

}  // namespace

std::vector<std::uint8_t> bytes_firmados(std::uint32_t tipo, std::span<const std::uint8_t> cuerpo) {
  std::vector<std::uint8_t> m;
  m.reserve(textos::DOMINIO_DE_FIRMA.size() + 5 + cuerpo.size());
  m.insert(m.end(), textos::DOMINIO_DE_FIRMA.begin(), textos::DOMINIO_DE_FIRMA.end());
  m.push_back(0);
  m.push_back(static_cast<std::uint8_t>(tipo >> 24));
  m.push_back(static_cast<std::uint8_t>(tipo >> 16));
  m.push_back(static_cast<std::uint8_t>(tipo >> 8));
  m.push_back(static_cast<std::uint8_t>(tipo));
  m.insert(m.end(), cuerpo.begin(), cuerpo.end());
  return m;
}

bool llave_valida(std::span<const std::uint8_t> llave) {
  if (llave.size() != crypto_sign_PUBLICKEYBYTES) return false;
  iniciar_sodio();
  // crypto_core_ed25519_is_valid_point no sirve: rechaza los puntos de orden
  // pequeño y los de fuera del subgrupo principal, que aquí son llaves
  // válidas. La suma decodifica cada sumando y solo falla si uno no es un punto.
  std::array<std::uint8_t, 32> suma;
  return crypto_core_ed25519_add(suma.data(), llave.data(), NEUTRO.data()) == 0;
}

Hecho comprobar_llave(std::span<const std::uint8_t> llave) {
  if (llave.size() != crypto_sign_PUBLICKEYBYTES) return Error::mensaje("llave de largo inválido");
  if (!llave_valida(llave)) return Error::mensaje("llave inválida");
  return {};
}

Bytes32 publica_de_semilla(std::span<const std::uint8_t, 32> semilla) {
  iniciar_sodio();
  Bytes32 publica;
  Secreto privada(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(publica.data(), privada.data(), semilla.data());
  return publica;
}

Firma firmar_bytes(std::uint32_t tipo, std::span<const std::uint8_t> cuerpo,
                   std::span<const std::uint8_t, 32> semilla) {
  iniciar_sodio();
  Bytes32 publica;
  Secreto privada(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(publica.data(), privada.data(), semilla.data());
  const auto m = bytes_firmados(tipo, cuerpo);
  Firma firma;
  crypto_sign_detached(firma.data(), nullptr, m.data(), m.size(), privada.data());
  return firma;
}

Hecho verificar_bytes(std::uint32_t tipo, std::span<const std::uint8_t> cuerpo,
                      std::span<const std::uint8_t> firmante, std::span<const std::uint8_t> firma) {
  if (auto r = comprobar_llave(firmante); !r) return std::move(r).error().contexto("firmante");
  if (firma.size() != crypto_sign_BYTES) return Error::mensaje("firma de largo inválido");
  iniciar_sodio();
  // La verificación de libsodium es la estricta: s canónico, R y la llave de
  // orden no pequeño, y [s]B − [k]A comparado byte a byte con R, sin cofactor.
  const auto m = bytes_firmados(tipo, cuerpo);
  if (crypto_sign_verify_detached(firma.data(), m.data(), m.size(), firmante.data()) != 0)
    return Error::no_autorizado("firma inválida");
  return {};
}

}  // namespace tavro::identidad
