/*
 * Keeps one UDP port open on the gateway for as long as the object lives: a coroutine runs a
 * round, waits, and runs another until closing. Each round finds the gateway, connects a UDP
 * socket to it and tries PCP, NAT-PMP and UPnP, starting from the one that last worked. What a
 * round grants is stored with its expiry time, and that pair is what readers see and what closing
 * gives back. The members have no lock; the one mutex guards the result handed over by the UPnP
 * thread. Closing sets a flag that the coroutines check again after their waits.
 */
#include "mapeo/mapeador.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>

#include "comun/avisar.hpp"
#include "kit/plazo.hpp"
#include "mapeo/pasarela.hpp"
#include "mapeo/upnp.hpp"
#include "tavro/aleatorio.hpp"

namespace nexo::mapeo {

namespace {

using namespace std::chrono_literals;

// Las esperas de PCP y NAT-PMP: 250 ms la primera y el doble cada vez. Cuatro
// envíos (casi 4 s) bastan en una red local; la pasarela que no contesta no
// tiene el servicio.
constexpr std::array<std::chrono::milliseconds, 4> ESPERAS{250ms, 500ms, 1000ms, 2000ms};
// Passed to the UPnP calls both when mapping and when deleting.
constexpr auto ESPERA_SSDP = 2000ms;
// Tras una ronda fallida se vuelve a probar más tarde, cada vez más tarde.
constexpr auto REINTENTO_MINIMO = std::chrono::seconds(30);
constexpr auto REINTENTO_MAXIMO = std::chrono::seconds(600);
// The same ceiling that pcp_leer_mapeo puts on a message.
constexpr std::size_t LARGO_RESPUESTA = 1100;

const char* nombre(Protocolo p) {
  switch (p) {
    case Protocolo::pcp: return "PCP";
    case Protocolo::pmp: return "NAT-PMP";
    case Protocolo::upnp: return "UPnP";
    case Protocolo::ninguno: break;
  }
  return "";
}

}  // namespace

// The nonce is drawn once per object, so requests, renewals and the final delete carry the same
// one, which is how a PCP gateway recognises the owner of a mapping.
Mapeador::Mapeador(const kit::Ejecutor& ejecutor, Datos datos)
    : ejecutor_(ejecutor), datos_(std::move(datos)), temporizador_(ejecutor_) {
  tavro::bytes_al_azar(nonce_);
}

// The loop starts here and not in the constructor because it calls shared_from_this, which needs a
// shared_ptr that already owns the object. The loop then holds its own reference, so dropping the
// returned pointer does not stop it: cerrar does.
std::shared_ptr<Mapeador> Mapeador::iniciar(const kit::Ejecutor& ejecutor, Datos datos) {
  auto m = std::make_shared<Mapeador>(ejecutor, std::move(datos));
  kit::lanzar(ejecutor, m->ciclo());
  return m;
}

// Expiry is checked on reading, since nothing clears vivo_ when its time comes. After a failed
// renewal the old mapping therefore stays visible until vence_.
std::optional<Direccion> Mapeador::mapeada() const {
  if (!vivo_ || vivo_->externa.is_unspecified() || kit::ahora(ejecutor_) >= vence_) return std::nullopt;
  return Direccion(vivo_->externa, vivo_->puerto_externo);
}

void Mapeador::contar(EstadisticasDescubrimiento& e) const {
  e.protocolo_mapeo = mapeada() ? nombre(protocolo_) : "";
  e.mapeos = mapeos_;
  e.renovaciones = renovaciones_;
  e.fallos_mapeo = fallos_;
}

// The order matters: borrar needs the socket still open to send its request. Cancelling the timer
// wakes either ciclo or por_upnp, whichever is waiting on it. A second call does nothing.
void Mapeador::cerrar() {
  if (cerrado_) return;
  cerrado_ = true;
  borrar();
  asio::error_code ec;
  if (socket_) socket_->close(ec);
  temporizador_.cancelar();
}

// Al cerrar, el puerto se devuelve: vida 0. Sin esperar respuesta; si se
// pierde, el mapeo caduca solo.
void Mapeador::borrar() {
  if (!vivo_ || mapeada() == std::nullopt) return;
  asio::error_code ec;
  if ((protocolo_ == Protocolo::pcp || protocolo_ == Protocolo::pmp) && socket_) {
    const auto local = socket_->local_endpoint(ec);
    if (ec) return;
    // Both requests ask for lifetime 0. PCP repeats the nonce and the granted port; NAT-PMP sends
    // external port 0.
    const auto p = protocolo_ == Protocolo::pcp
                       ? pcp_pedir_mapeo(local.address().to_v4(), datos_.puerto, vivo_->puerto_externo, 0, nonce_)
                       : pmp_pedir_mapeo(datos_.puerto, 0, 0);
    socket_->send(asio::buffer(p), 0, ec);
  } else if (protocolo_ == Protocolo::upnp) {
    // Su propio hilo, suelto: solo usa sus copias. Sin hilo, caduca solo.
    try {
      std::thread([externo = vivo_->puerto_externo] { (void)upnp_borrar(externo, ESPERA_SSDP); }).detach();
    } catch (const std::system_error&) {
    }
  }
}

kit::Tarea<void> Mapeador::ciclo() {
  auto yo = shared_from_this();
  std::chrono::seconds reintento = REINTENTO_MINIMO;
  while (!cerrado_) {
    auto r = co_await ronda();
    if (cerrado_) break;
    kit::Duracion espera;
    if (r) {
      // Must be read before vivo_ is replaced: it tells whether the previous mapping was still
      // alive, and so which counter goes up.
      const bool renovado = mapeada().has_value();
      (renovado ? renovaciones_ : mapeos_)++;
      vivo_ = *r;
      vence_ = kit::ahora(ejecutor_) + std::chrono::seconds(r->vida_s);
      // Forgetting the last warning lets the same failure be reported again if it returns after a
      // success.
      ultimo_aviso_.clear();
      reintento = REINTENTO_MINIMO;
      // Half the granted life, not the requested one: 7200 s gives 3600 s. The division is whole,
      // so a life of 1 s gives 0 and is raised to 1 s, which keeps the loop from spinning.
      espera = std::max<kit::Duracion>(std::chrono::seconds(r->vida_s) / 2, 1s);
    } else {
      ++fallos_;
      protocolo_ = Protocolo::ninguno;
      // El mismo motivo una vez: una red sin pasarela que mapee es lo normal.
      if (r.error().texto() != ultimo_aviso_) {
        ultimo_aviso_ = r.error().texto();
        avisar(datos_.avisos, r.error().contexto("no se pudo abrir el puerto en la pasarela").texto());
      }
      espera = reintento;
      // The waits after consecutive failures run 30, 60, 120, 240, 480 and then 600 s, where they
      // stay.
      reintento = std::min(reintento * 2, REINTENTO_MAXIMO);
    }
    if (!co_await temporizador_.esperar_hasta(kit::ahora(ejecutor_) + espera)) break;
  }
}

kit::Tarea<tavro::Resultado<Concedido>> Mapeador::ronda() {
  // La pasarela puede cambiar (otra red): se mira cada ronda.
  auto pasarela = pasarela_por_omision();
  if (!pasarela) co_return std::move(pasarela).error();
  // Connecting the UDP socket makes the system drop datagrams from other sources, report a closed
  // port as connection_refused, and choose the local address that PCP must state.
  if (!pasarela_ || *pasarela_ != *pasarela || !socket_) {
    asio::error_code ec;
    if (socket_) socket_->close(ec);
    socket_.emplace(ejecutor_);
    socket_->open(asio::ip::udp::v4(), ec);
    if (!ec) socket_->connect(asio::ip::udp::endpoint(*pasarela, PUERTO_PASARELA), ec);
    if (ec) {
      // An empty socket_ makes the next round build it again even if the gateway is the same.
      socket_.reset();
      co_return tavro::Error::sistema(ec.message(), tavro::Categoria::otra, ec.value())
          .contexto("no se pudo abrir el socket hacia la pasarela");
    }
    pasarela_ = *pasarela;
    // What worked with the previous gateway says nothing about this one, so every protocol becomes
    // eligible.
    protocolo_ = Protocolo::ninguno;
  }
  // Se renueva por el protocolo que funcionó; si falla, se prueban todos.
  if (protocolo_ == Protocolo::pcp || protocolo_ == Protocolo::ninguno) {
    bool solo_pmp = false;
    auto r = co_await por_pcp(*pasarela_, solo_pmp);
    // After closing, the error goes straight back instead of starting the next protocol.
    if (r || cerrado_) {
      if (r) protocolo_ = Protocolo::pcp;
      co_return r;
    }
    if (!solo_pmp && protocolo_ == Protocolo::pcp) protocolo_ = Protocolo::ninguno;
  }
  if (protocolo_ == Protocolo::pmp || protocolo_ == Protocolo::ninguno) {
    auto r = co_await por_pmp(*pasarela_);
    if (r || cerrado_) {
      if (r) protocolo_ = Protocolo::pmp;
      co_return r;
    }
  }
  // With UPnP as the known protocol, both blocks above are skipped and a renewal does not pay
  // their timeouts. If this fails too, its error is the one the caller gets.
  auto r = co_await por_upnp();
  if (r) protocolo_ = Protocolo::upnp;
  co_return r;
}

// The request is a view, so its bytes must outlive the whole exchange; a temporary inside the
// co_await expression does. Each resend repeats the same bytes, so a late answer to an earlier
// send is still good.
template <class Lector>
kit::Tarea<tavro::Resultado<std::vector<std::uint8_t>>> Mapeador::intercambiar(std::span<const std::uint8_t> peticion,
                                                                               Lector vale) {
  auto yo = shared_from_this();
  // The extra byte reveals oversized datagrams: one that fills 1101 bytes is over the limit and is
  // ignored below, instead of passing as a truncated message.
  std::vector<std::uint8_t> bufer(LARGO_RESPUESTA + 1);
  for (const auto espera : ESPERAS) {
    if (cerrado_ || !socket_) co_return tavro::Error::mensaje("el mapeo se cerró");
    asio::error_code ec;
    socket_->send(asio::buffer(peticion.data(), peticion.size()), 0, ec);
    // A refusal ends the exchange at once instead of using up the 3.75 s of waits. Other send
    // errors count as a lost packet: the wait runs and the next turn sends again.
    if (ec == asio::error::connection_refused)
      co_return tavro::Error::mensaje("la pasarela no atiende mapeos", tavro::Categoria::no_encontrado);
    const auto fin = kit::ahora(ejecutor_) + espera;
    for (;;) {
      // The deadline is fixed per send, so datagrams that are discarded do not extend it.
      const auto queda = fin - kit::ahora(ejecutor_);
      if (queda <= kit::Duracion::zero()) break;
      auto& s = *socket_;
      // The socket and buffer go in as parameters, not captures, because captures live in the
      // lambda object and not in the coroutine frame. The socket reference holds through a close,
      // since cerrar closes it without resetting it.
      auto r = co_await kit::con_plazo(queda, [](asio::ip::udp::socket& s, std::vector<std::uint8_t>& b)
                                                  -> kit::Tarea<std::pair<asio::error_code, std::size_t>> {
        asio::error_code ec;
        const auto n = co_await s.async_receive(asio::buffer(b), asio::redirect_error(asio::use_awaitable, ec));
        co_return std::pair{ec, n};
      }(s, bufer));
      if (!r) break;  // se vuelve a enviar
      const auto [ec2, n] = *r;
      if (ec2 == asio::error::connection_refused)
        co_return tavro::Error::mensaje("la pasarela no atiende mapeos", tavro::Categoria::no_encontrado);
      if (ec2) co_return tavro::Error::sistema(ec2.message(), tavro::Categoria::otra, ec2.value());
      if (n > LARGO_RESPUESTA) continue;
      std::span<const std::uint8_t> d(bufer.data(), n);
      if (vale(d)) co_return std::vector<std::uint8_t>(d.begin(), d.end());
    }
  }
  co_return tavro::Error::mensaje("la pasarela no contestó", tavro::Categoria::plazo_agotado);
}

kit::Tarea<tavro::Resultado<Concedido>> Mapeador::por_pcp(const asio::ip::address_v4&, bool& solo_pmp) {
  asio::error_code ec;
  const auto local = socket_->local_endpoint(ec);
  if (ec) co_return tavro::Error::mensaje("el socket hacia la pasarela no tiene dirección");
  const auto cliente = local.address().to_v4();
  // Suggesting the port already granted asks the gateway to keep the external address stable
  // across renewals; the first time, the internal number is suggested.
  const auto sugerido = vivo_ ? vivo_->puerto_externo : datos_.puerto;
  const auto vida = static_cast<std::uint32_t>(datos_.ajustes.vida_mapeo.count());
  const auto peticion = pcp_pedir_mapeo(cliente, datos_.puerto, sugerido, vida, nonce_);
  const auto interno = datos_.puerto;
  const auto nonce = nonce_;
  // Vale lo que se lee, y también una negativa: esa se devuelve como error.
  auto r = co_await intercambiar(peticion, [&](std::span<const std::uint8_t> d) {
    auto x = pcp_leer_mapeo(d, nonce, interno);
    return x.ok() || es_negativa(x.error());
  });
  if (!r) co_return std::move(r).error().contexto("PCP");
  auto x = pcp_leer_mapeo(*r, nonce, interno);
  if (!x) co_return std::move(x).error().contexto("PCP");
  if (x->solo_pmp) {
    solo_pmp = true;
    co_return tavro::Error::mensaje("la pasarela solo habla NAT-PMP");
  }
  co_return x->concedido;
}

kit::Tarea<tavro::Resultado<Concedido>> Mapeador::por_pmp(const asio::ip::address_v4&) {
  // Only version and operation are checked, 128 being the response bit plus operation 0. A reply
  // carrying an error code thus also ends the wait, and pmp_leer_externa turns it into an error.
  const auto externa = co_await intercambiar(pmp_pedir_externa(), [](std::span<const std::uint8_t> d) {
    return d.size() >= 2 && d[0] == 0 && d[1] == 128;
  });
  if (!externa) co_return externa.error().contexto("NAT-PMP");
  auto ip = pmp_leer_externa(*externa);
  if (!ip) co_return std::move(ip).error().contexto("NAT-PMP");
  const auto interno = datos_.puerto;
  const auto sugerido = vivo_ ? vivo_->puerto_externo : interno;
  const auto vida = static_cast<std::uint32_t>(datos_.ajustes.vida_mapeo.count());
  auto r = co_await intercambiar(pmp_pedir_mapeo(interno, sugerido, vida), [](std::span<const std::uint8_t> d) {
    return d.size() >= 2 && d[0] == 0 && d[1] == 129;
  });
  if (!r) co_return std::move(r).error().contexto("NAT-PMP");
  auto c = pmp_leer_mapeo(*r, interno);
  if (!c) co_return std::move(c).error().contexto("NAT-PMP");
  // The mapping reply carries no address, so the one from the first exchange completes the result;
  // without it mapeada would have nothing to publish.
  c->externa = *ip;
  co_return *c;
}

kit::Tarea<tavro::Resultado<Concedido>> Mapeador::por_upnp() {
  auto yo = shared_from_this();
  // libminiupnpc bloquea: va en un hilo suelto que solo toca este estado
  // compartido; aquí se mira cada poco sin parar el runtime.
  struct Estado {
    std::mutex m;
    std::optional<tavro::Resultado<Concedido>> r;
  };
  // Shared ownership lets the thread finish after this coroutine has given up: it writes into its
  // own reference.
  auto estado = std::make_shared<Estado>();
  try {
    std::thread([estado, interno = datos_.puerto, vida = static_cast<std::uint32_t>(datos_.ajustes.vida_mapeo.count())] {
      // The blocking call runs outside the lock, which is taken just to store the result, so the
      // polling side never waits for the network.
      auto r = upnp_mapear(interno, vida, ESPERA_SSDP);
      std::lock_guard l(estado->m);
      estado->r.emplace(std::move(r));
    }).detach();
  } catch (const std::system_error& e) {
    co_return tavro::Error::mensaje(std::string("no se pudo crear el hilo de UPnP: ") + e.what());
  }
  for (;;) {
    {
      // The inner braces release the mutex before the co_await; holding it while suspended could
      // block the thread that has to deliver the result.
      std::lock_guard l(estado->m);
      if (estado->r) co_return std::move(*estado->r).contexto("UPnP");
    }
    // Sharing the timer with ciclo is possible because ciclo is suspended in ronda meanwhile.
    if (!co_await temporizador_.esperar_hasta(kit::ahora(ejecutor_) + 100ms) || cerrado_)
      co_return tavro::Error::mensaje("el mapeo se cerró");
  }
}

}  // namespace nexo::mapeo
