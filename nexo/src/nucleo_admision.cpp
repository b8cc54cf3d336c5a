// La puerta de los intentos entrantes. Un Initial cuesta poco de mandar desde
// una dirección falsa, y cada handshake aceptado guarda decenas de KB de
// estado TLS: se acota cuántos hay en curso (en todo el endpoint y por
// dirección), se pide a los que llegan de más que demuestren su dirección con
// un Retry sin estado y, para hacer sitio, se tira antes al más viejo que no
// la demostró. Pasada la lluvia, la memoria vuelve al sistema.

#include <ngtcp2/ngtcp2_crypto.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "conexion_interna.hpp"
#include "limites.hpp"
#include "memoria.hpp"
#include "negociacion_version.hpp"
#include "ngtcp2_ayudas.hpp"
#include "nucleo.hpp"

namespace nexo::detalle {

namespace {
// Los intentos que esperan a que la aplicación los tome; más allá, se rechazan.
constexpr std::size_t MAX_INTENTOS_EN_COLA = 64;
// Cada cuánto se mira, bajo presión, si la lluvia pasó.
constexpr auto REVISION_PRESION = std::chrono::seconds(1);
constexpr std::size_t REVISIONES_EN_CALMA = 2;
}  // namespace

void Nucleo::admitir(std::size_t socket, const Direccion& origen, const ngtcp2_pkt_hd& cabecera, const std::string& dcid,
                     std::span<const std::uint8_t> datos) {
  auto intento = std::make_shared<IntentoEntrante>();
  intento->dcid = dcid;
  intento->socket = socket;
  intento->remoto = origen;
  if (lleva_token_retry(cabecera)) {
    auto original = tokens_.validar(cabecera, origen, ahora_ns());
    if (!original) {
      // Quien trae un token de Retry ya no acepta otro Retry: se le dice que
      // el token no vale, sin crear estado.
      ++estadisticas_.tokens_rechazados;
      return cerrar_sin_estado(socket, origen, cabecera, NGTCP2_INVALID_TOKEN);
    }
    intento->validado = true;
    intento->dcid_original = *original;
  }
  const auto ip = origen.address();
  const auto total = en_curso_.podar();
  const auto de_la_direccion = en_curso_.de(ip);
  if (!intento->validado &&
      (total >= ajustes_.umbral_retry || de_la_direccion >= ajustes_.handshakes_max_por_direccion))
    return enviar_retry(socket, origen, cabecera);
  // Sitio: primero en la dirección, luego en el endpoint. Un intento validado
  // nunca se tira por otro.
  const bool direccion_llena = de_la_direccion >= ajustes_.handshakes_max_por_direccion;
  const bool endpoint_lleno = total >= ajustes_.handshakes_max;
  if (direccion_llena || endpoint_lleno) {
    auto victima = en_curso_.mas_viejo_sin_validar(direccion_llena ? &ip : nullptr);
    if (!victima) {
      ++estadisticas_.intentos_sin_sitio;
      bajo_presion();
      // El cierre es menor que el Initial: contestar no amplifica nada.
      recordar_rechazado(dcid);
      return cerrar_sin_estado(socket, origen, cabecera, NGTCP2_CONNECTION_REFUSED);
    }
    // Uno basta: el de la dirección también deja sitio en el endpoint.
    descartar(*victima);
  }
  intento->paquetes.emplace_back(datos.begin(), datos.end());
  if (cola_intentos_.size() >= MAX_INTENTOS_EN_COLA) return rechazar(*intento);
  intentos_[dcid] = intento;
  cola_intentos_.push_back(intento);
  en_curso_.anotar(intento);
  esperas_intentos_.avisar_todas();
}

void Nucleo::negociar_version(std::size_t socket, const Direccion& origen, const ngtcp2_version_cid& vc,
                              std::size_t largo) {
  if (cerrado_ || !merece_negociacion(vc, largo) || !cupo_versiones_.tomar(ahora_ns())) return;
  std::array<std::uint8_t, CARGA_UDP_MAXIMA> bufer;
  const auto n = escribir_negociacion(bufer, vc);
  if (n == 0) return;
  ++estadisticas_.negociaciones_version;
  enviar(socket, origen, {bufer.data(), n});
}

void Nucleo::enviar_retry(std::size_t socket, const Direccion& origen, const ngtcp2_pkt_hd& cabecera) {
  std::array<std::uint8_t, CARGA_UDP_MAXIMA> bufer;
  const auto n = tokens_.escribir_retry(bufer, cabecera, origen, ahora_ns());
  if (n == 0) return;
  ++estadisticas_.retries_enviados;
  bajo_presion();
  // Menor que el Initial que lo pidió: no amplifica nada hacia una dirección falsa.
  enviar(socket, origen, {bufer.data(), n});
}

void Nucleo::cerrar_sin_estado(std::size_t socket, const Direccion& destino, const ngtcp2_pkt_hd& cabecera,
                               std::uint64_t codigo) {
  std::array<std::uint8_t, CARGA_UDP_MAXIMA> bufer;
  const auto n = ngtcp2_crypto_write_connection_close(bufer.data(), bufer.size(), cabecera.version, &cabecera.scid,
                                                      &cabecera.dcid, codigo, nullptr, 0);
  if (n > 0) enviar(socket, destino, {bufer.data(), static_cast<std::size_t>(n)});
}

void Nucleo::descartar(IntentoEntrante& intento) {
  ++estadisticas_.handshakes_descartados;
  bajo_presion();
  auto vivo = intento.conexion.lock();
  en_curso_.quitar(intento);
  if (!intento.resuelto) {
    intento.resuelto = true;
    intentos_.erase(intento.dcid);
    quitar_de_la_cola(intento);
    // Lo que siga llegando con ese id no abre otro intento.
    recordar_rechazado(intento.dcid);
    std::vector<std::vector<std::uint8_t>>().swap(intento.paquetes);
  } else if (vivo) {
    vivo->descartar();
  }
}

void Nucleo::quitar_de_la_cola(const IntentoEntrante& intento) {
  std::erase_if(cola_intentos_, [&](const auto& i) { return i.get() == &intento; });
}

void Nucleo::bajo_presion() {
  presion_reciente_ = true;
  if (presion_) return;
  presion_ = true;
  calmas_ = 0;
  armar_revision();
}

void Nucleo::armar_revision() {
  revision_.armar(revision_.reloj().ahora() + REVISION_PRESION, [w = weak_from_this()] {
    if (auto n = w.lock()) n->revisar_presion();
  });
}

std::uint64_t Nucleo::ahora_ns() const { return detalle::ahora_ns(revision_.reloj()); }

void Nucleo::revisar_presion() {
  if (cerrado_) return;
  const bool calma = !presion_reciente_ && en_curso_.podar() == 0;
  presion_reciente_ = false;
  // Lo que liberaron los handshakes tirados o acabados vuelve al sistema:
  // durante la lluvia, cada vuelta, para que no se acumule; pasada, dos
  // vueltas más, porque lo último se libera cuando la aplicación suelta sus
  // conexiones fallidas.
  devolver_memoria_al_sistema();
  calmas_ = calma ? calmas_ + 1 : 0;
  if (calmas_ >= REVISIONES_EN_CALMA) {
    presion_ = false;
    return;
  }
  armar_revision();
}

}  // namespace nexo::detalle
