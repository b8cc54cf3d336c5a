/*
 * Runs the two periodic loops and the watch pass that one of them repeats. A pass prunes expired
 * state first and rebuilds the table from what remains, then offers one connected peer for
 * reconciliation, links the control node and stores the IPv4 status. What it needs comes from the
 * shared context, whose hooks are optional and tested before each call. Both loops end only when
 * their timer wait is cancelled.
 */
#include "tunel/red/vigilancia.hpp"

#include "kit/intervalo.hpp"
#include "registro/capas.hpp"
#include "registro/recursos.hpp"
#include "tunel/red/tabla_equipos.hpp"

namespace tavro::red {

namespace {
constexpr std::string_view DESTINO = "tavro::tunel::red";
}

std::string forma_de_depuracion(const proto::Choque& c) {
  // La misma forma que la de las rutas del sistema de las que sale cada choque.
  return fmt::format("Ruta {{ interfaz: {}, red: {}, prefijo: {} }}", registro::depurar_texto(c.interfaz),
                     DireccionIp::v4_de_numero(c.red).texto(), c.prefijo);
}

namespace {
// An empty list gives "[]"; two clashes give "[a, b]", with the separator written before every
// item but the first.
std::string depurar_choques(const std::vector<proto::Choque>& choques) {
  std::string s = "[";
  for (std::size_t i = 0; i < choques.size(); ++i) {
    if (i > 0) s += ", ";
    s += forma_de_depuracion(choques[i]);
  }
  return s + "]";
}
}  // namespace

void pasada_de_vigilancia(const Contexto& ctx, const std::string& interfaz, bool con_ipv4) {
  const auto t = ctx->almacen->ahora();
  const std::size_t podados =
      ctx->almacen->con_estado([&](identidad::EstadoRed& e) { return e.podar_caducados(t); });
  if (podados > 0) ctx->almacen->vaciar_hojas();  // el conjunto de declaraciones cambió

  actualizar_tabla_equipos(ctx);

  // Copies id and connection under the lock, so the hook below runs with `m_vistas` released.
  std::vector<std::pair<IdEquipo, ConexionEnlace>> conectados;
  {
    std::lock_guard cerrojo(ctx->m_vistas);
    for (const auto& [id, v] : ctx->vistas)
      if (v.conexion) conectados.emplace_back(id, *v.conexion);
  }
  // The empty check also keeps the modulo below from dividing by zero.
  if (!conectados.empty() && ctx->ganchos.lanzar_reconciliacion) {
    const auto z = ctx->almacen->semilla().siguiente();
    // One peer per pass: with z = 7 and three connected, 7 % 3 picks index 1.
    const auto& [id, c] = conectados[z % conectados.size()];
    ctx->ganchos.lanzar_reconciliacion(ctx, id, c);
  }

  if (const auto control = ctx->nodo_de_control(); control && ctx->ganchos.enlazar_nodo_de_control)
    ctx->ganchos.enlazar_nodo_de_control(ctx, *control);

  if (!ctx->almacen->es_miembro_vigente(ctx->equipo))
    TAVRO_AVISO(DESTINO, "el certificado de este equipo ya no es vigente: los demás lo rechazarán");

  const auto rango = ctx->almacen->con_estado([](const identidad::EstadoRed& e) -> std::optional<identidad::RangoIpv4> {
    if (e.documento()) return e.documento()->ipv4;
    return std::nullopt;
  });
  // Stays empty without a range or a route hook, and is still stored below.
  std::vector<proto::Choque> choques;
  if (rango && ctx->ganchos.rutas_ipv4) choques = ctx->ganchos.rutas_ipv4(*rango, interfaz);
  // The text must be built before `choques` is moved into `ipv4`.
  if (con_ipv4 && !choques.empty())
    TAVRO_AVISO(DESTINO, "una ruta nueva del equipo choca con el rango IPv4 de la red",
                registro::campo("choques", depurar_choques(choques)));
  proto::EstadoIpv4 ipv4;
  ipv4.instalada = con_ipv4;
  ipv4.choques = std::move(choques);
  ctx->almacen->poner_ipv4(std::move(ipv4));
}

kit::Tarea<void> vigilar_certificado(Contexto ctx, std::string interfaz, bool con_ipv4) {
  // El primer tic, el inmediato, se consume: la primera pasada va a los 60 s.
  kit::Intervalo tic(ctx->ejecutor, ctx->tiempos.vigilancia, false);
  for (;;) {
    const auto t = co_await tic.siguiente();
    if (t.cancelada()) co_return;
    pasada_de_vigilancia(ctx, interfaz, con_ipv4);
  }
}

kit::Tarea<void> informe_de_salud(Contexto ctx) {
  kit::Intervalo tic(ctx->ejecutor, ctx->tiempos.salud, true);
  for (;;) {
    const auto t = co_await tic.siguiente();
    if (t.cancelada()) co_return;
    const auto r = registro::medir_recursos();
    // A failed measurement skips this report only; the loop waits for the next tick.
    if (!r) continue;
    std::uint64_t conexiones = 0;
    std::size_t equipos = 0;
    {
      std::lock_guard cerrojo(ctx->m_conexiones_abiertas);
      // Entries holding 2 and 1 give conexiones = 3 and equipos = 2.
      for (const auto& [_, n] : ctx->conexiones_abiertas) conexiones += n;
      equipos = ctx->conexiones_abiertas.size();
    }
    TAVRO_INFO(DESTINO, "salud del proceso de red", registro::campo("memoria_kib", r->memoria_kib),
               registro::campo("abiertos", r->abiertos), registro::campo("conexiones", conexiones),
               registro::campo("equipos", equipos));
  }
}

}  // namespace tavro::red
