/*
 * Runs the network process from start to stop: it derives the machine's own addresses, opens the
 * endpoint, builds the shared context and hands control to the main loop until that returns.
 * Packets cross two bounded queues: one task reads from the tun into the queue given to the loop,
 * and another writes to the tun what arrives through the context's SalidaTun. The store's events
 * and novelties are taken before the tasks that use the context start, and the endpoint is closed
 * before the result is returned.
 */
#include "tunel/red/proceso_de_red.hpp"

#include "identidad/derivaciones.hpp"
#include "identidad/tiempo.hpp"
#include "kit/splitmix.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/hex.hpp"
#include "registro/capas.hpp"
#include "tavro/textos_fijos.hpp"
#include "tunel/red/bucle_principal.hpp"
#include "tunel/red/enlace/aceptar.hpp"
#include "tunel/red/tabla_equipos.hpp"
#include "tunel/red/vigilancia.hpp"

namespace tavro::red {

namespace {

constexpr std::string_view DESTINO = "tavro::tunel::red";
constexpr std::size_t CAPACIDAD_TUBERIA = 256;

std::string texto_de_direcciones(const std::vector<DireccionIp>& d) {
  std::string s = "[";
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (i > 0) s += ", ";
    s += d[i].texto();
  }
  return s + "]";
}

std::string version_texto(const proto::Version& v) { return fmt::format("{}.{}.{}", v.mayor, v.menor, v.parche); }

void comprobar_version(const Contexto& ctx) {
  const auto minima = ctx->almacen->datos_de_control().version_minima;
  const auto propia = version_propia();
  // No minimum in the control data, or a version equal to it, gives no warning and no event.
  if (!minima || !(propia < *minima)) return;
  // Solo se avisa: el proceso sigue igual.
  TAVRO_AVISO(DESTINO, "esta versión de Tavro es anterior a la mínima de la red: actualízala",
              registro::campo("version", version_texto(propia)), registro::campo("minima", version_texto(*minima)));
  proto::Evento e;
  e.tipo = proto::TipoEvento::VersionPropiaBaja;
  e.version = propia;
  e.minima = *minima;
  ctx->almacen->ofrecer_evento(std::move(e));
}

// The shared_ptr is taken by value so that the coroutine frame keeps the conduit alive while it is
// suspended.
kit::Tarea<void> leer_de(std::shared_ptr<ConductoPaquetes> tun, kit::Emisor<Paquete> entrada) {
  co_await tun->leer_paquetes(std::move(entrada));
}
kit::Tarea<void> escribir_a(std::shared_ptr<ConductoPaquetes> tun, kit::Receptor<Paquete> salida) {
  co_await tun->escribir_lotes(std::move(salida));
}

}  // namespace

std::vector<DireccionIp> direcciones_propias(const identidad::EstadoRed& estado, const IdEquipo& equipo, bool ipv4,
                                             std::uint64_t t) {
  std::vector<DireccionIp> d{DireccionIp::v6(estado.ipv6_de_equipo(equipo))};
  if (ipv4 && estado.documento() && estado.documento()->ipv4) {
    const auto tabla = estado.tabla_ipv4(t);
    if (const auto i = tabla.find(equipo); i != tabla.end()) d.push_back(DireccionIp::v4_de_numero(i->second));
  }
  return d;
}

kit::Tarea<Hecho> proceso_de_red(InicioRedValidado inicio, ExtremosRed extremos, OpcionesRed opciones) {
  const auto ejecutor = co_await asio::this_coro::executor;
  AlmacenRed::Reloj reloj = opciones.reloj ? opciones.reloj : AlmacenRed::Reloj(identidad::ahora_unix);
  const auto t = reloj();
  TAVRO_CO_PROBAR(const IdEquipo equipo, nexo::id_de_semilla(inicio.llave.bytes()));
  auto direcciones = direcciones_propias(inicio.estado, equipo, inicio.ipv4, t);
  // direcciones_propias puts the IPv6 first and adds at most one IPv4, so two entries mean IPv4 is
  // in use. With inicio.ipv4 true but no entry for this machine in the table, this stays false.
  const bool con_ipv4 = direcciones.size() > 1;
  const auto dns = identidad::servidor_de_nombres(inicio.estado.id_red());

  // Las dos colas de la tubería de paquetes y sus tareas.
  auto [entrada_tx, entrada_rx] = kit::cola<Paquete>(CAPACIDAD_TUBERIA);
  auto [salida_tx, salida_rx] = kit::cola<Paquete>(CAPACIDAD_TUBERIA);
  kit::lanzar(ejecutor, leer_de(extremos.tun, std::move(entrada_tx)));
  kit::lanzar(ejecutor, escribir_a(extremos.tun, std::move(salida_rx)));

  auto endpoint = co_await abrir_endpoint(inicio.endpoint, textos::ALPN_DATOS, inicio.llave, inicio.puerto);
  // Sin endpoint se sueltan las colas y con ellas terminan las dos tareas.
  if (!endpoint) co_return std::move(endpoint).error();

  TAVRO_INFO(DESTINO, "proceso de red en marcha", registro::campo("id", a_hex(equipo)),
             registro::campo("direcciones", texto_de_direcciones(direcciones)));

  ContextoRed::Datos datos;
  datos.equipo = equipo;
  datos.direcciones = std::move(direcciones);
  datos.con_ipv4 = con_ipv4;
  datos.dns = dns;
  // The ports are read now because the endpoint is moved into the context further down.
  datos.puertos_propios = endpoint->puertos();
  datos.pistas = std::move(inicio.pistas);
  datos.interfaz = inicio.interfaz;
  datos.tiempos = opciones.tiempos;
  // This moves inicio.estado away, so the addresses and the DNS server had to be derived from it
  // earlier.
  auto almacen = std::make_unique<AlmacenRed>(std::move(inicio.estado), numero_al_azar(),
                                              numero_al_azar(), std::move(reloj));
  auto [avisos_tx, avisos_rx] = kit::cola<proto::Aviso>(ContextoRed::CAPACIDAD_AVISOS);
  auto ctx = std::make_shared<ContextoRed>(ejecutor, std::move(datos), std::move(*endpoint),
                                           SalidaTun(std::move(salida_tx), CAPACIDAD_TUBERIA), std::move(almacen), std::move(avisos_tx));
  ctx->ganchos = std::move(opciones.ganchos);
  {
    // latido.desde gets its starting value before any task that receives ctx is launched.
    std::lock_guard cerrojo(ctx->m_latido);
    ctx->latido.desde = kit::ahora(ctx->ejecutor);
  }
  comprobar_version(ctx);

  // El receptor del bucle se suscribe antes de que arranque ninguna tarea.
  auto eventos = ctx->almacen->tomar_eventos();
  EntradasBucle entradas{std::move(entrada_rx), ctx->almacen->suscribir(), std::move(*eventos), std::move(avisos_rx)};

  actualizar_tabla_equipos(ctx);
  kit::lanzar(ejecutor, enlace::bucle_aceptar(ctx));

  {
    // The range is returned by value, so the rutas_ipv4 hook runs once con_estado has finished and
    // not inside its callback.
    const auto rango = ctx->almacen->con_estado([](const identidad::EstadoRed& e) -> std::optional<identidad::RangoIpv4> {
      if (e.documento()) return e.documento()->ipv4;
      return std::nullopt;
    });
    proto::EstadoIpv4 ipv4;
    ipv4.instalada = con_ipv4;
    if (rango && ctx->ganchos.rutas_ipv4) ipv4.choques = ctx->ganchos.rutas_ipv4(*rango, ctx->interfaz);
    ctx->almacen->poner_ipv4(std::move(ipv4));
  }

  kit::lanzar(ejecutor, vigilar_certificado(ctx, ctx->interfaz, con_ipv4));
  kit::lanzar(ejecutor, informe_de_salud(ctx));
  if (opciones.al_arrancar) opciones.al_arrancar(ctx);

  // extremos lives in this coroutine's frame, so the reference and the raw pointer stay valid
  // until the loop returns. The pointer is null when there is no source of signals.
  auto fin = co_await bucle_principal(ctx, std::move(entradas), *extremos.monitor, extremos.senales.get());
  switch (fin.rama) {
    case FinBucle::Rama::ordenes: TAVRO_INFO(DESTINO, "el monitor cerró el canal: apagando"); break;
    case FinBucle::Rama::parada: TAVRO_INFO(DESTINO, "apagando"); break;
    case FinBucle::Rama::avisos:
    case FinBucle::Rama::paquetes: break;
  }
  // The endpoint is closed, and the close awaited, before fin.error is looked at, so a loop that
  // failed shuts it down in the same way as a normal stop.
  ctx->endpoint.cerrar();
  (void)co_await ctx->endpoint.cerrado();
  if (fin.error) co_return std::move(*fin.error);
  co_return Hecho{};
}

}  // namespace tavro::red
