#include "tunel/invitacion/canjes.hpp"

#include <fmt/format.h>

#include "canal/canal.hpp"
#include "kit/cola.hpp"
#include "kit/plazo.hpp"
#include "kit/seleccion.hpp"
#include "registro/capas.hpp"
#include "tavro/textos_fijos.hpp"
#include "tunel/invitacion/protocolo.hpp"
#include "tunel/invitacion/relay.hpp"
#include "tunel/red/endpoint.hpp"
#include "tunel/red/enlace/cierres.hpp"

namespace tavro::invitacion {

namespace {

constexpr const char* DESTINO = "tavro::invitacion";

// Una petición ya leída, con su conexión y su stream para la respuesta.
struct Pedido {
  nexo::Conexion conexion;
  nexo::StreamBidi stream;
  proto::Solicitud solicitud;
};

kit::Tarea<Resultado<Pedido>> recibir_pedido(nexo::Entrante entrante) {
  TAVRO_CO_PROBAR(nexo::Conexion c, entrante.aceptar());
  TAVRO_CO_COMPROBAR(co_await c.handshake());
  if (!enlace::grupo_poscuantico(c)) {
    enlace::cerrar(c, enlace::CIERRE_POSCUANTICO);
    co_return Error::mensaje("sin intercambio post-cuántico");
  }
  TAVRO_CO_PROBAR(nexo::StreamBidi s, co_await c.aceptar_bidi());
  TAVRO_CO_PROBAR(const auto bytes, co_await s.recepcion.leer_hasta_el_final(TOPE_SOLICITUD));
  auto solicitud = proto::Solicitud::decodificar(bytes);
  if (!solicitud.ok())
    co_return Error::mensaje("solicitud mal codificada", Categoria::datos_invalidos)
        .sobre(std::move(solicitud).error().a_error());
  co_return Pedido{std::move(c), std::move(s), std::move(solicitud).valor()};
}

proto::Respuesta rechazo(std::string motivo) {
  proto::Respuesta r;
  r.motivo = std::move(motivo);
  return r;
}

struct Servicio {
  canal::Canal canal;
  proto::Bytes secreto;  // vacío: la invitación se aprueba por huella
};

// Cómo acabó un canje para el bucle.
enum class Tras { seguir, canal_terminado };

// Un canje entero. Solo la respuesta que dio la orden lleva detrás el aviso de
// si llegó: con él la orden cuenta el alta, o no.
kit::Tarea<Resultado<Tras>> canjear(Servicio& s, nexo::Entrante entrante) {
  auto leido = co_await kit::con_plazo(PLAZO_CANJE, recibir_pedido(std::move(entrante)));
  if (!leido) co_return Error::mensaje("canje demasiado lento");
  TAVRO_CO_PROBAR(Pedido p, std::move(*leido));
  const auto par = p.conexion.id_remoto();
  const proto::Bytes equipo(par.begin(), par.end());

  if (!s.secreto.empty() && !mismo_secreto(p.solicitud.secreto, s.secreto)) {
    proto::Aviso fallido;
    fallido.aviso.poner<proto::TipoAviso::Fallido>(equipo);
    TAVRO_CO_COMPROBAR(co_await canal::enviar_aviso(s.canal.escritor, fallido));
    TAVRO_CO_COMPROBAR(co_await responder_solicitud(p.conexion, p.stream.envio, rechazo("código incorrecto")));
    co_return Tras::seguir;
  }

  // Las órdenes que llegaron sin petición abierta no contestan a esta: se
  // tiran antes de abrirla (el bucle las mira en un orden al azar y alguna
  // puede seguir en la cola). Un canal ya terminado es el fin de la invitación.
  while (auto suelta = s.canal.tramas.intentar()) {
    if (!*suelta) {
      TAVRO_CO_COMPROBAR(co_await responder_solicitud(p.conexion, p.stream.envio, rechazo("la invitación terminó")));
      co_return Tras::canal_terminado;
    }
  }

  proto::Aviso peticion;
  auto& pe = peticion.aviso.poner<proto::TipoAviso::Peticion>();
  pe.equipo = equipo;
  pe.nombre = p.solicitud.nombre;
  pe.sal = p.solicitud.sal;
  pe.redes = p.solicitud.redes;
  // Una orden que ya cerró el canal terminó la invitación: no llega a saber
  // de esta petición, y el equipo lo sabe por la respuesta.
  std::optional<proto::Orden> orden;
  if ((co_await canal::enviar_aviso(s.canal.escritor, peticion)).ok()) {
    // La respuesta de la orden, sin plazo propio: el equipo que espera tiene el suyo.
    TAVRO_CO_PROBAR(orden, co_await canal::recibir_orden(s.canal.tramas));
  }
  if (!orden || !orden->orden.es<proto::TipoOrden::Respuesta>()) {
    const Tras tras = orden ? Tras::seguir : Tras::canal_terminado;
    TAVRO_CO_COMPROBAR(co_await responder_solicitud(p.conexion, p.stream.envio, rechazo("la invitación terminó")));
    co_return tras;
  }
  auto entregada = co_await responder_solicitud(p.conexion, p.stream.envio, orden->orden.de<proto::TipoOrden::Respuesta>());
  if (!entregada.ok())
    TAVRO_DEPURAR(DESTINO, fmt::format("respuesta no entregada: {}", entregada.error().texto()));
  proto::Aviso llego;
  llego.aviso.poner<proto::TipoAviso::Valor>(entregada.ok() && *entregada);
  TAVRO_CO_COMPROBAR(co_await canal::enviar_aviso(s.canal.escritor, llego));
  co_return Tras::seguir;
}

// Pasa los intentos entrantes a la cola de uno en uno; mientras se sirve un
// canje, los demás esperan en el transporte. Al cerrarse el endpoint se va
// y la cola se cierra.
kit::Tarea<void> aceptar_en(nexo::Endpoint endpoint, kit::Emisor<nexo::Entrante> cola) {
  for (;;) {
    auto entrante = co_await endpoint.aceptar();
    if (!entrante) co_return;
    auto puesto = co_await cola.enviar(std::move(*entrante));
    if (puesto.cancelada() || !*puesto) co_return;
    // Desde fuera es lo único que dice que un equipo ya está en la fila.
    TAVRO_DEPURAR(DESTINO, "intento de unión en la cola");
  }
}

kit::Tarea<void> cerrar(nexo::Endpoint& endpoint) {
  endpoint.cerrar();
  (void)co_await endpoint.cerrado();
}

}  // namespace

kit::Tarea<Hecho> atender_canjes(proceso_de_red::Arranque arranque) {
  const auto ejecutor = co_await asio::this_coro::executor;
  TAVRO_CO_PROBAR(auto c, canal::desde_handle(ejecutor, std::move(arranque.canal)));
  const auto& rol = arranque.inicio.rol.de<proto::TipoRol::Invitar>();
  if (rol.puerto > 0xFFFF) co_return Error::mensaje("puerto inválido", Categoria::entrada_invalida);
  const auto& config = arranque.validado.configuracion;
  const red::AjustesEndpoint ajustes{config.relay, config.descubrimiento};
  TAVRO_CO_PROBAR(nexo::Endpoint endpoint, co_await red::abrir_endpoint(ajustes, textos::ALPN_UNIRSE, arranque.llave,
                                                                       static_cast<std::uint16_t>(rol.puerto)));
  co_await esperar_al_relay(endpoint, PLAZO_RELAY);

  Servicio s{std::move(c), rol.secreto};
  proto::Aviso listo;
  listo.aviso.poner<proto::TipoAviso::Valor>(true);
  if (!(co_await canal::enviar_aviso(s.canal.escritor, listo)).ok()) {
    co_await cerrar(endpoint);
    co_return Hecho{};
  }

  auto [tx, entrantes] = kit::cola<nexo::Entrante>(1);
  kit::lanzar(ejecutor, aceptar_en(endpoint, std::move(tx)));
  for (;;) {
    auto elegido = co_await kit::elegir(s.canal.tramas, entrantes);
    if (elegido.cancelada()) break;
    if (elegido->index() == 0) {
      // Una orden sin petición abierta no responde a ninguna: se tira.
      if (!std::get<0>(*elegido)) break;  // la orden cerró el canal
      continue;
    }
    auto& entrante = std::get<1>(*elegido);
    if (!entrante) break;  // el endpoint dejó de aceptar
    auto r = co_await canjear(s, std::move(*entrante));
    if (!r.ok()) {
      TAVRO_DEPURAR(DESTINO, fmt::format("canje fallido: {}", r.error().texto()));
      continue;
    }
    if (*r == Tras::canal_terminado) break;
  }
  entrantes.cerrar();
  co_await cerrar(endpoint);
  co_return Hecho{};
}

}  // namespace tavro::invitacion
