/*
 * Carries out a user's ping order by queuing a request for the task that serves the member's link
 * and waiting for the echo. The sending half of a slot goes with the request and the receiving
 * half waits here; errors become text in the `Pong`, so the order is answered either way.
 */
#include "tunel/control/ping.hpp"

#include "identidad/firma.hpp"
#include "kit/plazo.hpp"
#include "tunel/control/plano.hpp"

namespace tavro::control {

std::uint64_t microsegundos(std::chrono::nanoseconds d) {
  // Without this, the cast would turn a negative duration into a huge number. The division
  // truncates: 1999 ns gives 1.
  if (d.count() <= 0) return 0;
  return static_cast<std::uint64_t>(d.count()) / 1000;
}

namespace {

// `orden` is a reference and must outlive the suspensions; `hacer_ping` holds it in its own frame
// while it awaits.
kit::Tarea<Resultado<Eco>> eco_del_miembro(Plano plano, const proto::PingOrden& orden) {
  if (auto r = identidad::comprobar_llave(orden.equipo); !r)
    co_return Error::mensaje("id inválido").sobre(std::move(r).error());
  auto& entorno = plano->entorno();
  auto consultas = entorno.consultas_de(identidad::a_bytes32(std::span<const std::uint8_t>(orden.equipo)));
  if (!consultas) co_return Error::mensaje("ese equipo no está en la red");
  auto ranura = kit::ranura<Resultado<Eco>>();
  auto& receptor = ranura.second;
  // Abandonado quien espera (el proceso acaba), da igual lo que se conteste.
  auto encolada = co_await consultas->encolar(std::move(ranura.first));
  if (encolada.cancelada()) co_return Error::mensaje("sin respuesta");
  if (!*encolada) co_return Error::mensaje("ese equipo acaba de salir de la red");
  auto respuesta = co_await kit::con_plazo(plano->tiempos.ping, receptor.recibir());
  // A slot cancelled before an answer is reported just like an expired deadline.
  if (!respuesta || respuesta->cancelada()) co_return Error::mensaje("tiempo agotado", Categoria::plazo_agotado);
  auto& valor = **respuesta;
  if (!valor) co_return Error::mensaje("sin respuesta");
  co_return std::move(*valor);
}

}  // namespace

kit::Tarea<proto::Pong> hacer_ping(Plano plano, proto::PingOrden orden) {
  proto::Pong pong;
  pong.id = orden.id;
  auto eco = co_await eco_del_miembro(plano, orden);
  if (!eco.ok()) {
    pong.error = eco.error().texto();
    co_return pong;
  }
  // A successful echo implies that `eco_del_miembro` already checked this key. The info is stored
  // before it is moved into the `Pong`.
  if (eco->info)
    (void)plano->entorno().guardar_info(identidad::a_bytes32(std::span<const std::uint8_t>(orden.equipo)), *eco->info);
  pong.rtt_us = microsegundos(eco->tiempo);
  pong.relay = eco->relay;
  pong.info = std::move(eco->info);
  co_return pong;
}

kit::Tarea<void> tarea_ping(Plano plano, proto::PingOrden orden, kit::Emisor<proto::Aviso> avisos) {
  auto pong = co_await hacer_ping(std::move(plano), std::move(orden));
  proto::Aviso aviso;
  aviso.aviso.poner<proto::TipoAviso::Pong>(std::move(pong));
  (void)co_await avisos.enviar(std::move(aviso));
}

}  // namespace tavro::control
