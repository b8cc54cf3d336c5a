#include "tokens_retry.hpp"

#include <ngtcp2/ngtcp2_crypto.h>

#include "limites.hpp"
#include "ngtcp2_ayudas.hpp"
#include "tavro/aleatorio.hpp"

namespace nexo::detalle {

namespace {
// Los tokens usados que se recuerdan a la vez. Para llegar a tantos hace falta
// recibir de verdad los Retry en tantas direcciones dentro de la vida de un
// token; si se llega, se rechaza hasta que caduquen, antes que olvidar uno
// vigente y dejar que se repita.
constexpr std::size_t MAX_TOKENS_USADOS = 4096;
constexpr std::size_t LARGO_LLAVE = 32;

ngtcp2_socklen largo_de(const Direccion& d) { return static_cast<ngtcp2_socklen>(d.size()); }
}  // namespace

TokensRetry::TokensRetry(std::uint64_t vida_ns) : llave_(LARGO_LLAVE), vida_ns_(vida_ns) {
  tavro::bytes_al_azar(llave_.bytes());
}

std::size_t TokensRetry::escribir_retry(std::span<std::uint8_t> destino, const ngtcp2_pkt_hd& cabecera,
                                        const Direccion& origen, std::uint64_t ahora_ns) {
  // El id que el cliente usará en adelante: con él vuelve su Initial con el token.
  const ngtcp2_cid nuevo = cid_al_azar(LARGO_CID);
  ngtcp2_sockaddr_union sa;
  a_sockaddr(origen, sa);
  std::uint8_t token[NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN];
  const auto largo_token = ngtcp2_crypto_generate_retry_token(token, llave_.data(), llave_.size(), cabecera.version,
                                                              &sa.sa, largo_de(origen), &nuevo, &cabecera.dcid, ahora_ns);
  if (largo_token < 0) return 0;
  const auto n = ngtcp2_crypto_write_retry(destino.data(), destino.size(), cabecera.version, &cabecera.scid, &nuevo,
                                           &cabecera.dcid, token, static_cast<std::size_t>(largo_token));
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::optional<ngtcp2_cid> TokensRetry::validar(const ngtcp2_pkt_hd& cabecera, const Direccion& origen,
                                               std::uint64_t ahora_ns) {
  if (!lleva_token_retry(cabecera)) return std::nullopt;
  ngtcp2_sockaddr_union sa;
  a_sockaddr(origen, sa);
  ngtcp2_cid original;
  if (ngtcp2_crypto_verify_retry_token(&original, cabecera.token, cabecera.tokenlen, llave_.data(), llave_.size(),
                                       cabecera.version, &sa.sa, largo_de(origen), &cabecera.dcid, vida_ns_,
                                       ahora_ns) != 0)
    return std::nullopt;
  // El id de conexión va dentro del token: repetir el token es repetir el id.
  if (!usar_una_vez(clave_cid(cabecera.dcid), ahora_ns)) return std::nullopt;
  return original;
}

bool TokensRetry::usar_una_vez(const std::string& id, std::uint64_t ahora_ns) {
  while (!caducan_.empty() && caducan_.front().first <= ahora_ns) {
    usados_.erase(caducan_.front().second);
    caducan_.pop_front();
  }
  if (usados_.contains(id) || usados_.size() >= MAX_TOKENS_USADOS) return false;
  usados_.insert(id);
  // Un token usado ahora se hizo antes: caduca, como tarde, dentro de una vida.
  caducan_.emplace_back(ahora_ns + vida_ns_, id);
  return true;
}

bool lleva_token_retry(const ngtcp2_pkt_hd& cabecera) {
  return cabecera.tokenlen > 0 && cabecera.token[0] == NGTCP2_CRYPTO_TOKEN_MAGIC_RETRY;
}

}  // namespace nexo::detalle
