#include "identidad/firma.hpp"

#include <sodium.h>

#include "tavro/secreto.hpp"
#include "tavro/textos_fijos.hpp"

namespace tavro::identidad {

namespace {

// El punto neutro: se descomprime siempre, así que sumarlo solo prueba la otra llave.
constexpr std::array<std::uint8_t, 32> NEUTRO = {1};

}  // namespace

std::vector<std::uint8_t> bytes_firmados(std::uint32_t tipo, std::span<const std::uint8_t> cuerpo) {
  const std::size_t d = textos::DOMINIO_DE_FIRMA.size();
  std::vector<std::uint8_t> m(d + 5 + cuerpo.size());
  for (std::size_t i = 0; i < d; ++i) m[i] = static_cast<std::uint8_t>(textos::DOMINIO_DE_FIRMA[i]);
  m[d] = 0;
  m[d + 1] = static_cast<std::uint8_t>(tipo >> 24);
  m[d + 2] = static_cast<std::uint8_t>(tipo >> 16);
  m[d + 3] = static_cast<std::uint8_t>(tipo >> 8);
  m[d + 4] = static_cast<std::uint8_t>(tipo);
  for (std::size_t i = 0; i < cuerpo.size(); ++i) m[d + 5 + i] = cuerpo[i];
  return m;
}

bool llave_valida(std::span<const std::uint8_t> llave) {
  if (llave.size() != crypto_sign_PUBLICKEYBYTES) return false;
  // crypto_core_ed25519_is_valid_point no sirve: rechaza los puntos de orden
  // pequeño y los de fuera del subgrupo principal, que aquí son llaves
  // válidas. La suma decodifica cada sumando y solo falla si uno no es un punto.
  std::array<std::uint8_t, 32> suma;
  return crypto_core_ed25519_add(suma.data(), llave.data(), NEUTRO.data()) == 0;
}

bool llaves_validas(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != crypto_sign_PUBLICKEYBYTES || b.size() != crypto_sign_PUBLICKEYBYTES) return false;
  std::array<std::uint8_t, 32> suma;
  return crypto_core_ed25519_add(suma.data(), a.data(), b.data()) == 0;
}

Hecho comprobar_llave(std::span<const std::uint8_t> llave) {
  if (llave.size() != crypto_sign_PUBLICKEYBYTES) return Error::mensaje("llave de largo inválido");
  if (!llave_valida(llave)) return Error::mensaje("llave inválida");
  return {};
}

Bytes32 publica_de_semilla(std::span<const std::uint8_t, 32> semilla) {
  Bytes32 publica;
  Secreto privada(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(publica.data(), privada.data(), semilla.data());
  return publica;
}

Firma firmar_bytes(std::uint32_t tipo, std::span<const std::uint8_t> cuerpo,
                   std::span<const std::uint8_t, 32> semilla) {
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
  if (firmante.size() != crypto_sign_PUBLICKEYBYTES)
    return Error::mensaje("llave de largo inválido").contexto("firmante");
  // Una firma que verifica prueba que la llave se descomprime; solo si algo
  // falla hace falta descomprimirla aparte para saber qué error dar. Así el
  // caso normal ahorra dos descompresiones y el orden de los errores es el
  // mismo que comprobándolo todo en fila.
  const auto llave_mala = [&] { return Error::mensaje("llave inválida").contexto("firmante"); };
  if (firma.size() != crypto_sign_BYTES) {
    if (!llave_valida(firmante)) return llave_mala();
    return Error::mensaje("firma de largo inválido");
  }
  // La verificación de libsodium es la estricta: s canónico, R y la llave de
  // orden no pequeño, y [s]B − [k]A comparado byte a byte con R, sin cofactor.
  const auto m = bytes_firmados(tipo, cuerpo);
  if (crypto_sign_verify_detached(firma.data(), m.data(), m.size(), firmante.data()) != 0) {
    if (!llave_valida(firmante)) return llave_mala();
    return Error::no_autorizado("firma inválida");
  }
  return {};
}

}  // namespace tavro::identidad
