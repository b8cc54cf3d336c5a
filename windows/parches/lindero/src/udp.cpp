// El socket UDP con reasociación: sus dos estados bajo un cerrojo de
// lectores y escritor, la marca de roto y el bucle común de cada operación.
// Lo propio de cada sistema está en sistema_linux.cpp y sistema_win.cpp.

#include "lindero/udp.hpp"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "lindero/registro.hpp"
#include "ranura_espera.hpp"
#include "sistema.hpp"

namespace lindero::udp {

namespace detalle {

struct Conectado {
  // Registrado en el motor de E/S del runtime; compartido con las esperas
  // en curso, que así pueden seguir vivas cuando el socket se sustituye.
  std::shared_ptr<asio::ip::udp::socket> socket;
  Nativo nativo = NATIVO_INVALIDO;
  EstadoDatagramas datagramas;
  Direccion addr;
};

struct Cerrado {
  Direccion addr;
  std::size_t last_max_gso_segments = 1;
  std::size_t last_gro_segments = SEGMENTOS_GRO_CERRADO;
  bool last_may_fragment = true;
};

}  // namespace detalle

struct SocketUdp::Estado {
  std::variant<detalle::Conectado, detalle::Cerrado> v;
};

namespace {

using detalle::Cerrado;
using detalle::Conectado;
using detalle::Nativo;

constexpr const char* DESTINO = "lindero::udp";
// Reasociaciones seguidas dentro de una misma operación: si el socket nuevo
// se rompe otra vez al momento, el fallo no es de los que arregla reasociar.
constexpr int MAX_REASOCIACIONES_POR_OPERACION = 3;
// Hasta 200 ms en total, y solo cuando el puerto propio aún sale ocupado.
constexpr int REINTENTOS_PUERTO_EN_USO = 20;
constexpr auto ESPERA_PUERTO_EN_USO = std::chrono::milliseconds(10);

std::string texto_direccion(const Direccion& d) {
  const auto ip = d.address();
  std::string t;
  if (ip.is_v6()) t.push_back('[');
  t.append(ip.to_string());
  if (ip.is_v6()) t.push_back(']');
  t.push_back(':');
  t.append(std::to_string(d.port()));
  return t;
}

void registrar_recepcion(const Recepcion& r) {
  registrar(Nivel::traza, DESTINO, "UDP recv",
            {{"src", texto_direccion(r.origen)},
             {"len", std::to_string(r.largo)},
             {"count", std::to_string(r.segmento == 0 ? 0 : r.largo / r.segmento)},
             {"dst", r.destino ? r.destino->to_string() : std::string()}});
}

tavro::Hecho avisar_cerrado() {
  registrar(Nivel::aviso, DESTINO, "socket closed");
  return error_socket_cerrado();
}

// El cierre de un socket del sistema registrado: sale del motor de E/S (las
// esperas en curso terminan con «operación abortada») y se cierra.
void cerrar_registrado(Conectado& c) {
  asio::error_code ec;
  if (c.socket) c.socket->close(ec);
  c.socket.reset();
  c.nativo = detalle::NATIVO_INVALIDO;
}

Cerrado recordar(const Conectado& c) {
  return Cerrado{c.addr, c.datagramas.max_gso == 0 ? 1 : c.datagramas.max_gso, SEGMENTOS_GRO_CERRADO,
                 c.datagramas.fragmentar};
}

// Los pasos de la asociación, en orden; cualquier fallo deja cerrado lo abierto.
tavro::Resultado<Conectado> asociar(const kit::Ejecutor& ejecutor, const Direccion& local) {
  const bool ipv6 = local.address().is_v6();
  TAVRO_PROBAR(const Nativo s, detalle::crear_nativo(ipv6));
  struct Guarda {
    Nativo s;
    ~Guarda() { detalle::cerrar_nativo(s); }
  } guarda{s};
  const auto pedir = [&](bool recepcion) {
    if (auto r = detalle::pedir_bufer(s, recepcion, TAMANO_BUFER); !r && registra(Nivel::depuracion))
      registrar(Nivel::depuracion, DESTINO,
                std::string("failed to set ") + (recepcion ? "recv" : "send") + "_buffer_size to " +
                    std::to_string(TAMANO_BUFER) + ": " + r.error().texto());
  };
  pedir(true);
  pedir(false);
  if (ipv6) TAVRO_COMPROBAR(detalle::solo_ipv6(s));
  TAVRO_COMPROBAR(detalle::asociar_nativo(s, local));
  TAVRO_COMPROBAR(detalle::no_bloqueante(s));
  auto registrado = std::make_shared<asio::ip::udp::socket>(ejecutor);
  asio::error_code ec;
  registrado->assign(ipv6 ? asio::ip::udp::v6() : asio::ip::udp::v4(),
                     static_cast<asio::ip::udp::socket::native_handle_type>(s), ec);
  if (ec) return detalle::error_de_codigo(ec.value());
  guarda.s = detalle::NATIVO_INVALIDO;  // ya es del motor de E/S
  Conectado c{std::move(registrado), s, {}, {}};
  auto datagramas = detalle::preparar_datagramas(s, ipv6);
  if (!datagramas) {
    cerrar_registrado(c);
    return std::move(datagramas).error();
  }
  c.datagramas = *datagramas;
  auto addr = detalle::direccion_nativa(s);
  if (!addr) {
    cerrar_registrado(c);
    return std::move(addr).error();
  }
  if (local.port() != 0 && addr->port() != local.port()) {
    cerrar_registrado(c);
    return tavro::Error::mensaje("wrong port bound: " + std::string(texto(ipv6 ? FamiliaIp::V6 : FamiliaIp::V4)) +
                                     ": wanted: " + std::to_string(local.port()) + " got " +
                                     std::to_string(addr->port()),
                                 tavro::Categoria::otra);
  }
  c.addr = *addr;
  return c;
}

}  // namespace

const char* texto(FamiliaIp familia) { return familia == FamiliaIp::V4 ? "V4" : "V6"; }

tavro::Error error_socket_cerrado() {
  return tavro::Error::sistema("socket closed", tavro::Categoria::cerrado, detalle::codigo_tuberia_rota());
}

// Por la categoría y no por el texto: el error sigue siéndolo con contexto
// encima, y un texto igual de otro origen no lo es.
bool es_socket_cerrado(const tavro::Error& error) {
  for (const auto& e : error.cadena())
    if (e.tipo == tavro::TipoEslabon::sistema && e.categoria == tavro::Categoria::cerrado) return true;
  return false;
}

ClaseIo clase_io(const tavro::Error& error) {
  if (es_socket_cerrado(error)) return ClaseIo::tuberia_rota;
  const auto codigo = error.codigo_de_sistema();
  return codigo == 0 ? ClaseIo::otra : detalle::clase_de_codigo(codigo);
}

tavro::Resultado<SocketCompartido> enlazar(const kit::Ejecutor& ejecutor, const Direccion& local) {
  TAVRO_PROBAR(auto conectado, asociar(ejecutor, local));
  SocketCompartido s(new SocketUdp(ejecutor));
  s->estado_->v = std::move(conectado);
  return s;
}

SocketUdp::SocketUdp(kit::Ejecutor ejecutor)
    : ejecutor_(std::move(ejecutor)), estado_(std::make_unique<Estado>(Estado{Cerrado{}})),
      espera_recepcion_(std::make_unique<detalle::RanuraEspera>()),
      espera_envio_(std::make_unique<detalle::RanuraEspera>()) {}

SocketUdp::~SocketUdp() { cerrar(); }

tavro::Resultado<Direccion> SocketUdp::direccion_local() const {
  std::shared_lock l(cerrojo_);
  if (const auto* c = std::get_if<Conectado>(&estado_->v)) return c->addr;
  return avisar_cerrado().error();
}

std::size_t SocketUdp::max_segmentos_gso() const {
  std::shared_lock l(cerrojo_);
  if (const auto* c = std::get_if<Conectado>(&estado_->v)) return c->datagramas.max_gso == 0 ? 1 : c->datagramas.max_gso;
  return std::get<Cerrado>(estado_->v).last_max_gso_segments;
}

std::size_t SocketUdp::max_segmentos_gro() const {
  std::shared_lock l(cerrojo_);
  if (const auto* c = std::get_if<Conectado>(&estado_->v)) return c->datagramas.gro;
  return std::get<Cerrado>(estado_->v).last_gro_segments;
}

bool SocketUdp::puede_fragmentar() const {
  std::shared_lock l(cerrojo_);
  if (const auto* c = std::get_if<Conectado>(&estado_->v)) return c->datagramas.fragmentar;
  return std::get<Cerrado>(estado_->v).last_may_fragment;
}

std::intptr_t SocketUdp::nativo() const {
  std::shared_lock l(cerrojo_);
  if (const auto* c = std::get_if<Conectado>(&estado_->v)) return c->nativo;
  return -1;
}

tavro::Hecho SocketUdp::reasociar_con_cerrojo() {
  const Direccion addr = std::visit([](const auto& e) { return e.addr; }, estado_->v);
  if (registra(Nivel::depuracion)) registrar(Nivel::depuracion, DESTINO, "rebinding " + texto_direccion(addr));
  // El viejo se cierra antes de asociar el nuevo: el puerto tiene que quedar libre.
  if (auto* c = std::get_if<Conectado>(&estado_->v)) {
    Cerrado cerrado = recordar(*c);
    cerrar_registrado(*c);
    estado_->v = cerrado;
  }
  auto nuevo = asociar(ejecutor_, addr);
  // El puerto es el del socket que se acaba de cerrar, pero el sistema puede
  // soltarlo un poco después si aún tenía operaciones pendientes en él (Wine
  // lo hace así): unos reintentos cortos antes de darlo por ocupado por otro.
  for (int intento = 0; !nuevo && intento < REINTENTOS_PUERTO_EN_USO &&
                        nuevo.error().codigo_de_sistema() == detalle::codigo_direccion_en_uso();
       ++intento) {
    std::this_thread::sleep_for(ESPERA_PUERTO_EN_USO);
    nuevo = asociar(ejecutor_, addr);
  }
  if (!nuevo) {
    if (registra(Nivel::depuracion))
      registrar(Nivel::depuracion, DESTINO, "rebind failed, will retry on next attempt: " + nuevo.error().texto());
    return std::move(nuevo).error();
  }
  estado_->v = std::move(*nuevo);
  roto_.store(false);
  return {};
}

tavro::Hecho SocketUdp::reenlazar() {
  tavro::Hecho r;
  {
    std::unique_lock l(cerrojo_);
    r = reasociar_con_cerrojo();
  }
  // Fuera del cerrojo: las tareas aparcadas vuelven a mirar, ya en el nuevo.
  if (r) {
    espera_recepcion_->despertar();
    espera_envio_->despertar();
  }
  return r;
}

tavro::Hecho SocketUdp::reenlazar_si_hace_falta() {
  if (!roto_.load()) return {};
  tavro::Hecho r;
  {
    std::unique_lock l(cerrojo_);
    // Otra tarea pudo reasociar mientras se esperaba el cerrojo.
    if (!roto_.load()) return {};
    r = reasociar_con_cerrojo();
  }
  if (r) {
    espera_recepcion_->despertar();
    espera_envio_->despertar();
  }
  return r;
}

void SocketUdp::marcar_roto() { roto_.store(true); }

void SocketUdp::cerrar() {
  std::unique_lock l(cerrojo_);
  cerrar_con_cerrojo();
}

void SocketUdp::cerrar_con_cerrojo() {
  auto* c = std::get_if<Conectado>(&estado_->v);
  if (!c) return;
  Cerrado cerrado = recordar(*c);
  cerrar_registrado(*c);
  estado_->v = cerrado;
}

tavro::Hecho SocketUdp::conectar(const Direccion& remoto) {
  if (registra(Nivel::traza)) registrar(Nivel::traza, DESTINO, "connecting", {{"addr", texto_direccion(remoto)}});
  std::shared_lock l(cerrojo_);
  const auto* c = std::get_if<Conectado>(&estado_->v);
  if (!c) return avisar_cerrado();
  return detalle::conectar_nativo(c->nativo, remoto);
}

// Una tanda de uno: los fallos, la reasociación y el registro son los de
// recibir_varios.
tavro::Resultado<std::optional<Recepcion>> SocketUdp::recibir(std::span<std::uint8_t> bufer) {
  Recepcion r;
  TAVRO_PROBAR(const std::size_t n, recibir_varios(bufer, std::span(&r, 1)));
  if (n == 0) return std::optional<Recepcion>{};
  return std::optional<Recepcion>{std::move(r)};
}

tavro::Resultado<std::size_t> SocketUdp::recibir_varios(std::span<std::uint8_t> bufer,
                                                       std::span<Recepcion> recepciones) {
  if (recepciones.empty()) return std::size_t{0};
  const std::size_t ranura = bufer.size() / recepciones.size();
  for (int reasociaciones = 0;;) {
    TAVRO_COMPROBAR(reenlazar_si_hace_falta());
    std::shared_lock l(cerrojo_, std::try_to_lock);
    // Un escritor (reasociación, cierre) lo tiene: la espera aparca en la ranura.
    if (!l.owns_lock()) return std::size_t{0};
    const auto* c = std::get_if<Conectado>(&estado_->v);
    if (!c) return avisar_cerrado().error();
    const auto ll = detalle::recibir_varios_nativo(c->nativo, bufer, ranura, recepciones);
    if (ll.ok) {
      despertado_en_vano_ = false;
      if (registra(Nivel::traza))
        for (const auto& r : recepciones.first(ll.bytes)) registrar_recepcion(r);
      return ll.bytes;
    }
    switch (detalle::clase_de_codigo(ll.codigo)) {
      case ClaseIo::bloquearia: return std::size_t{0};
      case ClaseIo::reiniciada: continue;  // el aviso de un envío anterior: se sigue
      case ClaseIo::no_conectado:
        if (++reasociaciones > MAX_REASOCIACIONES_POR_OPERACION) break;
        roto_.store(true);
        continue;
      default: break;
    }
    return detalle::error_de_codigo(ll.codigo);
  }
}

tavro::Resultado<bool> SocketUdp::enviar(const Transmision& t) {
  for (int reasociaciones = 0;;) {
    TAVRO_COMPROBAR(reenlazar_si_hace_falta());
    std::shared_lock l(cerrojo_, std::try_to_lock);
    if (!l.owns_lock()) return false;
    auto* c = std::get_if<Conectado>(&estado_->v);
    if (!c) return avisar_cerrado().error();
    const auto ll = detalle::enviar_nativo(c->nativo, t, c->datagramas);
    if (ll.ok) return true;
    const auto clase = detalle::clase_de_codigo(ll.codigo);
    if (clase == ClaseIo::bloquearia) return false;
    if (clase == ClaseIo::tuberia_rota && ++reasociaciones <= MAX_REASOCIACIONES_POR_OPERACION) {
      roto_.store(true);
      continue;
    }
    // Cualquier otro fallo del envío (un destino que no llega) se registra y
    // cuenta como enviado: QUIC lo ve como una pérdida.
    if (registra(Nivel::depuracion))
      registrar(Nivel::depuracion, DESTINO, "UDP send failed: " + detalle::error_de_codigo(ll.codigo).texto(),
                {{"dst", texto_direccion(t.destino)}});
    return true;
  }
}

tavro::Resultado<std::optional<std::size_t>> SocketUdp::recibir_conectado(std::span<std::uint8_t> bufer) {
  for (int reasociaciones = 0;;) {
    TAVRO_COMPROBAR(reenlazar_si_hace_falta());
    std::shared_lock l(cerrojo_, std::try_to_lock);
    if (!l.owns_lock()) return std::optional<std::size_t>{};
    const auto* c = std::get_if<Conectado>(&estado_->v);
    if (!c) return avisar_cerrado().error();
    const auto ll = detalle::recibir_conectado_nativo(c->nativo, bufer);
    if (ll.ok) return std::optional<std::size_t>{ll.bytes};
    if (detalle::es_apagado(ll.codigo)) return std::optional<std::size_t>{0};
    switch (detalle::clase_de_codigo(ll.codigo)) {
      case ClaseIo::bloquearia: return std::optional<std::size_t>{};
      case ClaseIo::reiniciada: continue;
      case ClaseIo::no_conectado:
        if (++reasociaciones > MAX_REASOCIACIONES_POR_OPERACION) break;
        roto_.store(true);
        continue;
      default: break;
    }
    return detalle::error_de_codigo(ll.codigo);
  }
}

tavro::Resultado<std::optional<std::size_t>> SocketUdp::enviar_conectado(std::span<const std::uint8_t> datos) {
  if (datos.size() > MAX_ENVIO_CONECTADO) return detalle::error_de_codigo(detalle::codigo_mensaje_largo());
  for (int reasociaciones = 0;;) {
    TAVRO_COMPROBAR(reenlazar_si_hace_falta());
    std::shared_lock l(cerrojo_, std::try_to_lock);
    if (!l.owns_lock()) return std::optional<std::size_t>{};
    const auto* c = std::get_if<Conectado>(&estado_->v);
    if (!c) return avisar_cerrado().error();
    const auto ll = detalle::enviar_conectado_nativo(c->nativo, datos);
    if (ll.ok) return std::optional<std::size_t>{ll.bytes};
    const auto clase = detalle::clase_de_codigo(ll.codigo);
    if (clase == ClaseIo::bloquearia) return std::optional<std::size_t>{};
    if (clase == ClaseIo::tuberia_rota && ++reasociaciones <= MAX_REASOCIACIONES_POR_OPERACION) {
      roto_.store(true);
      continue;
    }
    return detalle::error_de_codigo(ll.codigo);
  }
}

kit::Tarea<tavro::Hecho> SocketUdp::esperar_lectura() { return esperar(true); }
kit::Tarea<tavro::Hecho> SocketUdp::esperar_escritura() { return esperar(false); }

kit::Tarea<tavro::Hecho> SocketUdp::esperar(bool lectura) {
  auto& ranura = lectura ? *espera_recepcion_ : *espera_envio_;
  const auto abandonada = [](const asio::cancellation_state& e) { return e.cancelled() != asio::cancellation_type::none; };
  for (int reasociaciones = 0;;) {
    if (abandonada(co_await asio::this_coro::cancellation_state))
      co_return detalle::error_de_codigo(static_cast<int>(asio::error::operation_aborted));
    if (auto r = reenlazar_si_hace_falta(); !r) co_return r;
    std::shared_ptr<asio::ip::udp::socket> registrado;
    Nativo nativo = detalle::NATIVO_INVALIDO;
    bool ocupado = false;
    {
      std::shared_lock l(cerrojo_, std::try_to_lock);
      if (!l.owns_lock()) {
        ocupado = true;
      } else if (const auto* c = std::get_if<Conectado>(&estado_->v)) {
        registrado = c->socket;
        nativo = c->nativo;
      } else {
        co_return avisar_cerrado();
      }
    }
    if (ocupado) {
      // Aparcada hasta que la reasociación o el cierre suelten el cerrojo.
      // La espera se crea solo aquí: en el camino de los datos no cuesta nada.
      kit::Espera espera(ejecutor_);
      detalle::ApunteRanura apunte(ranura, espera);
      bool sigue_ocupado;
      {
        std::shared_lock l(cerrojo_, std::try_to_lock);
        sigue_ocupado = !l.owns_lock();
      }
      if (sigue_ocupado) (void)co_await espera.esperar();
      continue;
    }
    // Un despertar en vano seguido de otra espera: el socket pudo apagarse
    // por debajo, y uno apagado se presenta listo sin nada que leer.
    if (lectura && despertado_en_vano_ && detalle::apagado_nativo(nativo)) {
      if (++reasociaciones > MAX_REASOCIACIONES_POR_OPERACION) co_return error_socket_cerrado();
      roto_.store(true);
      continue;
    }
    asio::error_code ec;
    co_await registrado->async_wait(lectura ? asio::socket_base::wait_read : asio::socket_base::wait_write,
                                    asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) {
      if (lectura) despertado_en_vano_ = true;
      co_return tavro::Hecho{};
    }
    if (ec == asio::error::operation_aborted) {
      if (abandonada(co_await asio::this_coro::cancellation_state)) co_return detalle::error_de_codigo(ec.value());
      // El socket se cerró o se sustituyó: quien espera vuelve a intentar, y
      // en el nuevo lo que llegó entretanto ya está para leer.
      co_return tavro::Hecho{};
    }
    const auto clase = detalle::clase_de_codigo(ec.value());
    if ((lectura ? clase == ClaseIo::no_conectado : clase == ClaseIo::tuberia_rota) &&
        ++reasociaciones <= MAX_REASOCIACIONES_POR_OPERACION) {
      roto_.store(true);
      continue;
    }
    co_return detalle::error_de_codigo(ec.value());
  }
}

}  // namespace lindero::udp
