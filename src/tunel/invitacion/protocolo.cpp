/*
 * Compares invitation secrets through fixed-length digests, and sends a response while working
 * out, from the stream or the connection's close reason, whether it arrived.
 */
#include "tunel/invitacion/protocolo.hpp"

#include <blake3.h>
#include <sodium.h>

#include <array>

#include "kit/plazo.hpp"
#include "tavro/secreto.hpp"
#include "tunel/red/enlace/cierres.hpp"

namespace tavro::invitacion {

namespace {
// Gives inputs of different lengths equal-sized digests, which the fixed-size comparison in
// `mismo_secreto` needs.
std::array<std::uint8_t, BLAKE3_OUT_LEN> digesto(std::span<const std::uint8_t> bytes) {
  blake3_hasher h;
  blake3_hasher_init(&h);
  blake3_hasher_update(&h, bytes.data(), bytes.size());
  std::array<std::uint8_t, BLAKE3_OUT_LEN> d{};
  blake3_hasher_finalize(&h, d.data(), d.size());
  return d;
}

// La conexión la cerró el otro con «listo»: ya había leído la respuesta.
bool cerrada_con_listo(const nexo::Conexion& c) {
  // Empty `m` means no close reason, so the answer is false.
  const auto m = c.motivo_cierre();
  return m && m->tipo == nexo::MotivoCierre::Tipo::aplicacion_remota && m->codigo == enlace::CIERRE_LISTO.codigo;
}
}  // namespace

bool mismo_secreto(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  auto da = digesto(a);
  auto db = digesto(b);
  const bool igual = sodium_memcmp(da.data(), db.data(), da.size()) == 0;
  // The digests derive from the secrets, so they are wiped once compared.
  borrar_memoria(da.data(), da.size());
  borrar_memoria(db.data(), db.size());
  return igual;
}

kit::Tarea<Resultado<bool>> responder_solicitud(nexo::Conexion& conexion, nexo::StreamEnvio& envio,
                                                const proto::Respuesta& respuesta) {
  const auto bytes = respuesta.a_bytes();
  TAVRO_CO_COMPROBAR(co_await envio.escribir_todo(bytes));
  TAVRO_CO_COMPROBAR(envio.terminar());
  auto confirmada = co_await kit::con_plazo(PLAZO_CONFIRMACION, envio.esperar_confirmacion());
  // True needs a wait that beat the deadline, did not fail and carries no inner value.
  if (confirmada && confirmada->ok() && !(**confirmada).has_value()) co_return true;
  // A peer closing right after reading may cut the confirmation short; its close code still counts
  // as delivery.
  co_return cerrada_con_listo(conexion);
}

}  // namespace tavro::invitacion
