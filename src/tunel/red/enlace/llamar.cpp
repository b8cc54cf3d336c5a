/*
 * Makes the outgoing side of a link: connects, demands the post-quantum group, sends its greeting,
 * reads the answer and accepts the peer only if the store then holds it as a current member. Each
 * failure after the connection is established closes it before returning the error.
 */
#include "tunel/red/enlace/llamar.hpp"

#include "nexo/grupos.hpp"
#include "tavro/textos_fijos.hpp"
#include "tunel/red/enlace/cierres.hpp"
#include "tunel/red/tabla_equipos.hpp"

namespace tavro::enlace {

namespace {

// Un fallo tras establecer la conexión: se cierra con el código 4.
Error fallo_de_saludo(nexo::Conexion c, Error e) {
  cerrar(std::move(c), CIERRE_SALUDO);
  return e;
}

}  // namespace

kit::Tarea<Resultado<red::ConexionEnlace>> llamar(red::Contexto ctx, DestinoLlamada destino) {
  auto conectada = co_await ctx->endpoint.conectar(destino.id, destino.pistas);
  if (!conectada) co_return std::move(conectada).error();
  nexo::Conexion c = std::move(*conectada);
  // Checked before opening a stream, so no greeting travels over a connection without that group.
  if (!grupo_poscuantico(c)) {
    cerrar(c, CIERRE_POSCUANTICO);
    co_return Error::mensaje("el equipo no negoció X25519MLKEM768: rechazado");
  }
  // The same number goes in the greeting and in the result, which lets both ends order duplicate
  // connections alike.
  const std::uint64_t numero = ctx->almacen->siguiente_conexion();
  auto s = co_await c.abrir_bidi();
  if (!s) co_return fallo_de_saludo(c, std::move(s).error());
  const auto propio = ctx->almacen->preparar_saludo(ctx->equipo, numero).a_bytes();
  auto w = co_await s->envio.escribir_todo(propio);
  if (!w) co_return fallo_de_saludo(c, std::move(w).error());
  // The other side reads until the end of the stream; without this it would wait until its time
  // ran out.
  if (auto f = s->envio.terminar(); !f) co_return fallo_de_saludo(c, std::move(f).error());
  auto leido = co_await s->recepcion.leer_hasta_el_final(MAX_SALUDO_RESPUESTA);
  if (!leido)
    co_return fallo_de_saludo(c, std::move(leido).error().contexto("el otro equipo no respondió el saludo"));
  auto saludo = proto::Saludo::decodificar(*leido);
  if (!saludo) co_return fallo_de_saludo(c, std::move(saludo).error().a_error().contexto("saludo mal codificado"));
  // The length is checked first because the root comes from the wire. A peer that has rotated
  // answers with the old root, so it passes here and its rotation reaches aplicar_lote.
  const bool misma_red = ctx->almacen->con_estado([&](const identidad::EstadoRed& e) {
    return saludo->raiz.size() == 32 && std::equal(saludo->raiz.begin(), saludo->raiz.end(), e.raiz().begin());
  });
  if (!misma_red) co_return fallo_de_saludo(c, Error::mensaje("es de otra red"));
  // Se aplica lo que trae sea quien sea: el transporte ya comprobó que es el
  // id llamado, y la comprobación de abajo decide.
  const bool cambio = ctx->almacen->aplicar_lote(saludo->cadena, red::OrigenLote::de_equipo(destino.id));
  if (!ctx->almacen->es_miembro_vigente(destino.id))
    co_return fallo_de_saludo(c, Error::mensaje("el equipo no tiene un certificado vigente"));
  if (cambio) red::actualizar_tabla_equipos(ctx);
  // The generation stays at 0 until registrar_conexion assigns it; `true` marks the connection as
  // outgoing, which decides crossed calls.
  co_return red::ConexionEnlace{std::move(c), saludo->epoca, numero, 0, true};
}

}  // namespace tavro::enlace
