/*
 * Takes each incoming connection as far as the link of the equipo that opened it. bucle_aceptar
 * takes a permit and launches atender_entrante, which checks the key group and the ALPN before
 * saludar exchanges greetings. saludar compares the roots, tries the peer's declarations on a
 * trial state and only afterwards applies its chain to the shared store and answers, so a peer
 * without a certificate never gets its chain into the store. entregar then passes the connection
 * to the link's task through its channel.
 */
#include "tunel/red/enlace/aceptar.hpp"

#include "identidad/declaracion.hpp"
#include "identidad/estado_de_prueba.hpp"
#include "kit/plazo.hpp"
#include "registro/capas.hpp"
#include "tavro/id_corto.hpp"
#include "tavro/textos_fijos.hpp"
#include "tunel/red/enlace/cierres.hpp"
#include "tunel/red/tabla_equipos.hpp"

namespace tavro::enlace {

namespace {

constexpr std::string_view DESTINO = "tavro::tunel::enlace";
constexpr std::string_view SIN_CERTIFICADO = "el equipo no tiene un certificado vigente";

registro::Campo campo_equipo(const red::IdEquipo& id) { return registro::campo("equipo", id_corto(id)); }

// The root arrives as bytes of any length, and std::equal is bounded only by the first range, so
// the size test must come first or a longer root would read past the 32 bytes of `de`.
bool es_la_raiz(const proto::Bytes& raiz, const identidad::Bytes32& de) {
  return raiz.size() == 32 && std::equal(raiz.begin(), raiz.end(), de.begin());
}

// ¿Tiene `id` un certificado de miembro en el estado que lleva la rotación?
// Solo a esos se les pasa la red nueva: un equipo que la rotación dejó fuera
// a propósito no debe recibirla por saber la raíz vieja.
bool miembro_de_la_rotacion(const proto::Firmado& rotacion, const red::IdEquipo& id) {
  auto rot = proto::Rotacion::decodificar(rotacion.cuerpo);
  if (!rot || !rot->nueva) return false;
  for (const auto& f : rot->nueva->declaraciones) {
    if (f.tipo != identidad::numero(identidad::TipoDeclaracion::miembro)) continue;
    auto m = proto::Miembro::decodificar(f.cuerpo);
    if (!m || m->equipo.size() != 32 || !std::equal(id.begin(), id.end(), m->equipo.begin())) continue;
    // The signature check comes last, so only declarations that name `id` pay for it. A failed one
    // does not end the search: a later certificate for the same equipo can still count.
    if (identidad::verificar_declaracion(f)) return true;
  }
  return false;
}

// El estado de prueba: solo lo que hace falta para juzgar al par.
std::optional<identidad::EstadoRed> estado_para_juzgar(const identidad::EstadoRed& real, const red::IdEquipo& par) {
  if (real.cerrada()) return std::nullopt;  // una red rotada no tiene miembros
  return identidad::estado_de_prueba(real, par);
}

// Lo que decide el saludo: el resultado es la conexión lista para el enlace.
struct Aceptada {
  red::ConexionEnlace conexion;
  // Whether the peer's chain altered the store; atender_entrante rebuilds the table of equipos
  // only then.
  bool cambio = false;
};

kit::Tarea<Resultado<Aceptada>> saludar(nexo::Conexion c, const red::Contexto& ctx, const red::IdEquipo& par) {
  // Two layers come back: the outer one is empty when the time runs out, the inner one carries the
  // stream's own error. The read below starts a new wait, so both together can last twice
  // plazo_saludo.
  auto abierto = co_await kit::con_plazo(ctx->tiempos.plazo_saludo, c.aceptar_bidi());
  if (!abierto) co_return Error::mensaje("sin saludo");
  if (!*abierto) co_return std::move(*abierto).error();
  nexo::StreamBidi s = std::move(**abierto);
  // Waits for the peer to finish its side of the stream, and MAX_SALUDO bounds what it can make us
  // hold.
  auto leido = co_await kit::con_plazo(ctx->tiempos.plazo_saludo, s.recepcion.leer_hasta_el_final(MAX_SALUDO));
  if (!leido) co_return Error::mensaje("saludo lento");
  if (!*leido) co_return std::move(*leido).error();
  auto saludo = proto::Saludo::decodificar(**leido);
  if (!saludo) co_return std::move(saludo).error().a_error().contexto("saludo mal codificado");

  // Viene con la red de la que salió la nuestra por rotación.
  const auto origen = ctx->almacen->con_estado([&](const identidad::EstadoRed& e) -> std::optional<proto::Firmado> {
    if (e.rotacion() && e.rotacion()->firmante == saludo->raiz) return e.rotacion();
    return std::nullopt;
  });
  // Must come before the comparison with our own root, which would turn this peer away as
  // belonging to another network.
  if (origen) {
    if (!miembro_de_la_rotacion(*origen, par)) co_return Error::mensaje(std::string(SIN_CERTIFICADO));
    proto::Saludo r;
    // The answer repeats the old root because the caller, still on it, rejects a greeting whose
    // root differs from its own.
    r.raiz = saludo->raiz;
    r.cadena.push_back(*origen);
    r.epoca = ctx->almacen->epoca();
    TAVRO_CO_COMPROBAR(co_await s.envio.escribir_todo(r.a_bytes()));
    TAVRO_CO_COMPROBAR(s.envio.terminar());
    (void)co_await s.envio.esperar_confirmacion();
    // Closing comes after the wait for confirmation, since closing with the answer in flight could
    // lose it. The error that follows keeps the connection from reaching a link.
    cerrar(c, CIERRE_ROTADA);
    co_return Error::mensaje("venía con la red de antes de la rotación: se le pasó la rotación");
  }

  const bool misma = ctx->almacen->con_estado([&](const identidad::EstadoRed& e) { return es_la_raiz(saludo->raiz, e.raiz()); });
  if (!misma) co_return Error::mensaje("es de otra red");

  if (!ctx->almacen->es_miembro_vigente(par)) {
    auto prueba = ctx->almacen->con_estado([&](const identidad::EstadoRed& e) { return estado_para_juzgar(e, par); });
    if (!prueba) co_return Error::mensaje(std::string(SIN_CERTIFICADO));
    std::vector<proto::Firmado> guardadas;
    for (const auto& f : saludo->cadena) {
      // The limit counts what is kept, not what is read: of 70 declarations, 10 being other
      // equipos' certificates, the remaining 60 all go in. Declarations of other types are kept
      // whoever they concern.
      if (guardadas.size() >= MAX_DECLARACIONES_DE_PRUEBA) break;
      if (f.tipo == identidad::numero(identidad::TipoDeclaracion::miembro)) {
        auto m = proto::Miembro::decodificar(f.cuerpo);
        if (!m || m->equipo.size() != 32 || !std::equal(par.begin(), par.end(), m->equipo.begin())) continue;
      }
      guardadas.push_back(f);
    }
    const auto t = ctx->almacen->ahora();
    prueba->aplicar_declaraciones(std::move(guardadas), t);
    if (!prueba->miembro_vigente(par, t)) co_return Error::mensaje(std::string(SIN_CERTIFICADO));
  }

  // The whole chain is applied, not the filtered list, so news about other equipos enters too.
  // That is why membership is checked again below: the real state may have received declarations
  // that the trial did not see.
  const bool cambio = ctx->almacen->aplicar_lote(saludo->cadena, red::OrigenLote::de_equipo(par));
  if (!ctx->almacen->es_miembro_vigente(par)) co_return Error::mensaje(std::string(SIN_CERTIFICADO));

  // Prepared after applying the chain. The 0 means that this side assigns no number: the
  // connection keeps the one from the caller's greeting, so both ends compare the same number if
  // there are duplicates.
  const auto propio = ctx->almacen->preparar_saludo(ctx->equipo, 0).a_bytes();
  TAVRO_CO_COMPROBAR(co_await s.envio.escribir_todo(propio));
  TAVRO_CO_COMPROBAR(s.envio.terminar());
  co_return Aceptada{red::ConexionEnlace{c, saludo->epoca, saludo->conexion, 0, false}, cambio};
}

// Dos intentos: si la tarea del enlace terminó mientras tanto, se pide otra.
kit::Tarea<void> entregar(const red::Contexto& ctx, const red::IdEquipo& par, red::ConexionEnlace conexion) {
  for (int intento = 0; intento < 2; ++intento) {
    auto envio = red::enlace_de(ctx, par);
    if (!envio) {
      cerrar(conexion.conexion, CIERRE_NO_MIEMBRO);
      co_return;
    }
    // Sent without moving it, because a second attempt needs the connection again. A false result
    // leads to that attempt; a cancellation ends the delivery.
    const auto entregada = co_await envio->conexiones.enviar(conexion);
    if (entregada.cancelada() || *entregada) co_return;
  }
}

}  // namespace

kit::Tarea<void> bucle_aceptar(red::Contexto ctx) {
  for (;;) {
    auto intento = co_await ctx->endpoint.aceptar();
    if (!intento) co_return;
    // Taken before launching anything and without waiting, so excess attempts are refused at once
    // instead of piling up as tasks.
    auto permiso = ctx->saludos.intentar_tomar();
    if (!permiso) {
      TAVRO_DEPURAR(DESTINO, "demasiados saludos a la vez: conexión rechazada");
      intento->rechazar();
      continue;
    }
    kit::lanzar(ctx->ejecutor, atender_entrante(std::move(*intento), ctx, std::move(*permiso)));
  }
}

kit::Tarea<void> atender_entrante(nexo::Entrante intento, red::Contexto ctx, kit::Permiso permiso) {
  auto aceptada = intento.aceptar();
  if (!aceptada) {
    TAVRO_DEPURAR(DESTINO, fmt::format("conexión entrante rechazada: {}", aceptada.error().texto()));
    co_return;
  }
  nexo::Conexion c = std::move(*aceptada);
  auto h = co_await c.handshake();
  if (!h) {
    TAVRO_DEPURAR(DESTINO, fmt::format("handshake fallido: {}", h.error().texto()));
    co_return;
  }
  const red::IdEquipo par = c.id_remoto();
  if (!grupo_poscuantico(c)) {
    TAVRO_AVISO(DESTINO, "sin intercambio post-cuántico: rechazada", campo_equipo(par),
                registro::campo("grupo", nombre_del_grupo(grupo_negociado(c))));
    cerrar(c, CIERRE_POSCUANTICO);
    co_return;
  }
  if (c.alpn() != textos::ALPN_DATOS) {
    cerrar(c, CIERRE_ALPN);
    co_return;
  }
  auto r = co_await saludar(c, ctx, par);
  {
    // Returned before entregar, which can wait on the link's channel and would otherwise occupy a
    // greeting slot meanwhile.
    kit::Permiso soltar = std::move(permiso);  // el saludo terminó: el permiso vuelve
  }
  if (!r) {
    TAVRO_AVISO(DESTINO, fmt::format("conexión rechazada: {}", r.error().texto()), campo_equipo(par));
    cerrar(c, CIERRE_NO_MIEMBRO);
    co_return;
  }
  if (r->cambio) red::actualizar_tabla_equipos(ctx);
  co_await entregar(ctx, par, std::move(r->conexion));
}

}  // namespace tavro::enlace
