#pragma once
// Validación de direcciones con Retry sin estado. El token que lleva el Retry
// lo cifra una llave que el endpoint hace al abrirse y que no sale de él: dice
// a qué dirección se dio, con qué id de conexión y cuándo. Quien lo devuelve
// desde esa dirección demuestra que la recibe. Cada token vale una sola vez.

#include <ngtcp2/ngtcp2.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "nexo/socket.hpp"
#include "tavro/secreto.hpp"

namespace nexo::detalle {

class TokensRetry {
 public:
  explicit TokensRetry(std::uint64_t vida_ns);

  // Escribe en `destino` el Retry que contesta al Initial de `cabecera`
  // llegado desde `origen`; devuelve su largo, o 0 si no se pudo.
  std::size_t escribir_retry(std::span<std::uint8_t> destino, const ngtcp2_pkt_hd& cabecera, const Direccion& origen,
                             std::uint64_t ahora_ns);

  // El id de destino original si el token de `cabecera` es nuestro, se dio a
  // `origen` para este id de conexión, no caducó y no se había usado ya.
  // Nada en cualquier otro caso.
  std::optional<ngtcp2_cid> validar(const ngtcp2_pkt_hd& cabecera, const Direccion& origen, std::uint64_t ahora_ns);

 private:
  bool usar_una_vez(const std::string& id, std::uint64_t ahora_ns);

  tavro::Secreto llave_;
  std::uint64_t vida_ns_;
  // Los ids de conexión cuyo token ya sirvió, mientras el token siga vigente.
  std::unordered_set<std::string> usados_;
  std::deque<std::pair<std::uint64_t, std::string>> caducan_;  // por orden de uso
};

// ¿Lleva `cabecera` un token con la forma de los de Retry? Otros tokens (de
// NEW_TOKEN) no los da este endpoint: se tratan como si no hubiera ninguno.
bool lleva_token_retry(const ngtcp2_pkt_hd& cabecera);

}  // namespace nexo::detalle
