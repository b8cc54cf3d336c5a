#include "tunel/red/enlace/tarea_enlace.hpp"

#include <algorithm>

#include "kit/intervalo.hpp"
#include "kit/plazo.hpp"
#include "kit/seleccion.hpp"
#include "registro/capas.hpp"
#include "tavro/id_corto.hpp"
#include "tunel/red/enlace/cierres.hpp"
#include "tunel/red/enlace/enlace.hpp"
#include "tunel/red/enlace/llamar.hpp"
#include "tunel/red/enlace/mensajes.hpp"

namespace tavro::enlace {

namespace {

constexpr std::string_view DESTINO = "tavro::tunel::enlace";
// Paquetes que la tarea saca seguidos de su cola antes de volver a mirar las
// demás fuentes: una ráfaga no paga una selección por paquete.
constexpr int RAFAGA_DE_PAQUETES = 64;

registro::Campo campo_equipo(const red::IdEquipo& id) { return registro::campo("equipo", id_corto(id)); }

// Una cola como fuente de la selección que, una vez cerrada, deja de avisar:
// si no, una cola cerrada estaría lista siempre y la tarea no dormiría.
template <class T>
struct FuenteCola {
  using Elemento = T;
  kit::Receptor<T>& cola;
  bool cerrada = false;
  std::optional<T> intentar() {
    if (cerrada) return std::nullopt;
    auto e = cola.intentar();
    if (!e) return std::nullopt;
    if (!*e) {
      cerrada = true;
      return std::nullopt;
    }
    return std::move(**e);
  }
  void apuntar(kit::Espera* e) { if (!cerrada) cola.apuntar(e); }
  void quitar(kit::Espera* e) { cola.quitar(e); }
};

// La llamada en curso, si la hay.
struct FuenteLlamada {
  using Elemento = std::optional<Resultado<red::ConexionEnlace>>;
  Enlace& e;
  std::optional<Elemento> intentar() {
    if (!e.llamada) return std::nullopt;
    return e.llamada->resultado.intentar();
  }
  void apuntar(kit::Espera* x) { if (e.llamada) e.llamada->resultado.apuntar(x); }
  void quitar(kit::Espera* x) { if (e.llamada) e.llamada->resultado.quitar(x); }
};

// Las novedades del estado; un retraso o el cierre no cuentan como evento.
struct FuenteNovedades {
  using Elemento = red::Novedad;
  kit::Suscriptor<red::Novedad>& s;
  bool cerrada = false;
  std::optional<Elemento> intentar() {
    while (!cerrada) {
      auto r = s.intentar();
      if (!r) return std::nullopt;
      if (r->tipo == kit::Recibido<red::Novedad>::Tipo::valor) return std::move(*r->valor);
      if (r->tipo == kit::Recibido<red::Novedad>::Tipo::cerrada) cerrada = true;
    }
    return std::nullopt;
  }
  void apuntar(kit::Espera* x) { if (!cerrada) s.apuntar(x); }
  void quitar(kit::Espera* x) { s.quitar(x); }
};

// La cola de paquetes tal cual: su cierre es la despedida.
struct FuentePaquetes {
  using Elemento = std::optional<red::Paquete>;
  kit::Receptor<red::Paquete>& cola;
  std::optional<Elemento> intentar() { return cola.intentar(); }
  void apuntar(kit::Espera* e) { cola.apuntar(e); }
  void quitar(kit::Espera* e) { cola.quitar(e); }
};

red::ClaseDeEquipo clase_de(red::ContextoRed& ctx, const red::IdEquipo& id) {
  return ctx.ganchos.clase_de_equipo ? ctx.ganchos.clase_de_equipo(ctx, id) : red::ClaseDeEquipo::otro;
}

kit::Tarea<void> tarea_consulta(red::Contexto ctx, red::ConexionEnlace conexion, red::Consulta consulta) {
  if (!ctx->ganchos.pedir) {
    consulta.enviar(Error::mensaje("no se pudo conectar"));
    co_return;
  }
  consulta.enviar(co_await ctx->ganchos.pedir(ctx, std::move(conexion)));
}

// La despedida de un miembro que salió de la tabla: su revocación y la
// rotación, si las hay, y el cierre.
kit::Tarea<void> despedir(Enlace& e, const red::Contexto& ctx, const DatosEnlace& d) {
  proto::Lote lote;
  ctx->almacen->con_estado([&](const identidad::EstadoRed& s) {
    if (auto r = s.revocados().find(d.id); r != s.revocados().end()) lote.declaraciones.push_back(r->second);
    if (s.rotada()) lote.declaraciones.push_back(s.rotada()->firmado);
  });
  if (e.conexion_viva() && !lote.declaraciones.empty()) {
    proto::Mensaje m;
    m.mensaje.poner<proto::TipoMensaje::Lote>(std::move(lote));
    const auto bytes = m.a_bytes();
    auto conexion = e.conexion->conexion;
    (void)co_await kit::con_plazo(ctx->tiempos.despedida, [](nexo::Conexion c, proto::Bytes b) -> kit::Tarea<void> {
      auto s = co_await c.abrir_bidi();
      if (!s) co_return;
      const auto escrito = co_await s->envio.escribir_todo(b);
      if (!escrito || !s->envio.terminar()) co_return;
      (void)co_await s->envio.esperar_confirmacion();
    }(conexion, bytes));
  }
  if (e.conexion) cerrar(e.conexion->conexion, CIERRE_FUERA_DE_LA_RED);
  TAVRO_INFO(DESTINO, "equipo fuera de la tabla: conexiones cerradas", campo_equipo(d.id));
}

struct EstadoTarea {
  ColasEnlace colas;
  red::Contexto ctx;
  DatosEnlace d;
  Enlace e;
  std::optional<kit::Instante> ultima_actividad;
  std::uint64_t trafico_visto = 0;
  kit::Instante proxima_rellamada;

  void llamada_terminada(Resultado<red::ConexionEnlace> r) {
    const bool forzada = e.llamada->forzada;
    e.llamada.reset();
    if (r) {
      marcar_conectado(ctx, d.id, true);
      registrar_conexion(e, ctx, d, std::move(*r));
      e.espera = ctx->tiempos.espera_inicial;
      return;
    }
    const std::string motivo = r.error().texto();
    if (e.conexion_viva()) {
      TAVRO_DEPURAR(DESTINO, fmt::format("la llamada falló, pero ya hay conexión: {}", motivo), campo_equipo(d.id));
      return;
    }
    if (forzada)
      TAVRO_DEPURAR(DESTINO, fmt::format("sin conexión: {}", motivo), campo_equipo(d.id));
    else
      TAVRO_AVISO(DESTINO, fmt::format("no se pudo conectar: {}", motivo), campo_equipo(d.id));
    marcar_conectado(ctx, d.id, false);
    e.proximo_intento = kit::ahora(ctx->ejecutor) + ctx->almacen->semilla().retraso(e.espera);
    e.espera = std::min(2 * e.espera, ctx->tiempos.espera_maxima);
    auto paquetes = std::move(e.cola_paquetes);
    auto mensajes = std::move(e.cola_mensajes);
    auto consultas = std::move(e.cola_consultas);
    e.cola_paquetes.clear();
    e.cola_mensajes.clear();
    e.cola_consultas.clear();
    if (!paquetes.empty() || !mensajes.empty())
      TAVRO_DEPURAR(DESTINO, "descartados sin conexión", campo_equipo(d.id),
                    registro::campo("paquetes", paquetes.size()), registro::campo("mensajes", mensajes.size()));
    for (auto& c : consultas) c.enviar(Error::mensaje(fmt::format("no se pudo conectar: {}", motivo)));
  }

  void novedad(const red::Novedad& n) {
    if (!n->propagar) return;
    if (n->origen.tipo != red::OrigenLote::Tipo::del_monitor && n->origen.equipo == d.id) return;
    if (e.conexion_viva()) {
      for (const auto& lote : n->lotes) {
        proto::Mensaje m;
        m.mensaje.poner<proto::TipoMensaje::Lote>().declaraciones = lote;
        enviar_mensaje(ctx, *e.conexion, std::move(m));
      }
    } else if (clase_de(*ctx, d.id) == red::ClaseDeEquipo::objetivo) {
      // Los lotes no se guardan: la reconciliación los recoge después.
      iniciar_llamada(e, ctx, d, false);
    }
  }

  void consulta(red::Consulta c) {
    ultima_actividad = kit::ahora(ctx->ejecutor);
    if (e.conexion_viva()) {
      kit::lanzar(ctx->ejecutor, tarea_consulta(ctx, *e.conexion, std::move(c)));
      return;
    }
    iniciar_llamada(e, ctx, d, true);
    if (!e.llamada || e.cola_consultas.size() >= MAX_CONSULTAS_EN_ESPERA) {
      c.enviar(Error::mensaje("no se pudo conectar"));
      return;
    }
    e.cola_consultas.push_back(std::move(c));
  }

  void mensaje(proto::Mensaje m) {
    if (e.conexion_viva()) {
      enviar_mensaje(ctx, *e.conexion, std::move(m));
      return;
    }
    iniciar_llamada(e, ctx, d, false);
    if (!e.llamada) return;
    if (m.mensaje.es<proto::TipoMensaje::Eventos>())
      std::erase_if(e.cola_mensajes, [](const proto::Mensaje& x) { return x.mensaje.es<proto::TipoMensaje::Eventos>(); });
    if (e.cola_mensajes.size() < MAX_MENSAJES_EN_ESPERA) e.cola_mensajes.push_back(std::move(m));
  }

  // Devuelve false cuando toca terminar por inactividad (sin cerrar nada aún).
  bool tic() {
    const auto ahora = kit::ahora(ctx->ejecutor);
    if (e.conexion && !e.conexion->viva()) e.conexion.reset();
    if (e.conexion) {
      const auto st = e.conexion->conexion.estadisticas();
      const std::uint64_t trafico = st.bytes_enviados + st.bytes_recibidos;
      if (trafico != trafico_visto) {
        trafico_visto = trafico;
        ultima_actividad = ahora;
      }
    }
    switch (clase_de(*ctx, d.id)) {
      case red::ClaseDeEquipo::objetivo:
        iniciar_llamada(e, ctx, d, true);
        return true;
      case red::ClaseDeEquipo::vecino:
        if (e.conexion_viva() || e.llamada || ahora < proxima_rellamada) return true;
        proxima_rellamada =
            ahora + ctx->tiempos.rellamada_fija + ctx->almacen->semilla().retraso(ctx->tiempos.rellamada_azar);
        iniciar_llamada(e, ctx, d, true);
        return true;
      case red::ClaseDeEquipo::otro:
        break;
    }
    const bool inactivo = !ultima_actividad || ahora - *ultima_actividad >= ctx->tiempos.inactividad;
    if (!inactivo || e.llamada) return true;
    // Una conexión que abrió el miembro se queda: la cierra él si quiere.
    if (e.conexion && !e.conexion->saliente) return true;
    return false;
  }

  // Lo que llegó a la vez que el tic de inactividad se atiende antes de
  // terminar: si no, una conexión aceptada o un paquete que esperaban en la
  // cola se perderían con ella. Devuelve true si había algo (el enlace sigue).
  bool atender_lo_pendiente() {
    if (auto c = colas.conexiones.intentar(); c && *c) {
      TAVRO_INFO(DESTINO, "conexión entrante", campo_equipo(d.id));
      marcar_conectado(ctx, d.id, true);
      registrar_conexion(e, ctx, d, std::move(**c));
      e.espera = ctx->tiempos.espera_inicial;
      return true;
    }
    if (auto p = colas.paquetes.intentar(); p && *p) {
      ultima_actividad = kit::ahora(ctx->ejecutor);
      enviar_paquete(e, ctx, d, std::move(**p));
      return true;
    }
    if (auto q = colas.consultas.intentar(); q && *q) {
      consulta(std::move(**q));
      return true;
    }
    return false;
  }

  void terminar_sin_uso() {
    if (e.conexion) cerrar(e.conexion->conexion, CIERRE_SIN_USO);
    TAVRO_DEPURAR(DESTINO, "sin uso: la tarea termina", campo_equipo(d.id));
  }
};

}  // namespace

kit::Tarea<void> tarea_enlace(ColasEnlace colas, red::Contexto ctx, DatosEnlace datos) {
  EstadoTarea t{std::move(colas), ctx, std::move(datos), {}, {}, 0, {}};
  auto& e = t.e;
  const auto inicio = kit::ahora(ctx->ejecutor);
  e.espera = ctx->tiempos.espera_inicial;
  e.proximo_intento = inicio;
  t.proxima_rellamada = inicio + ctx->almacen->semilla().retraso(ctx->tiempos.rellamada_inicial);
  auto novedades = ctx->almacen->suscribir();
  // El primer tic del intervalo se consume al empezar: un enlace recién
  // creado no puede darse por inactivo antes de un periodo entero, ni soltar
  // el paquete que lo creó.
  kit::Intervalo tic(ctx->ejecutor, ctx->tiempos.tic_enlace, false);
  // Pero lo que el tic hace por la clase del miembro sí va al empezar: un
  // objetivo de control se llama ya, no al cabo de un periodo. Que diga
  // «inactivo» aquí no cuenta, por lo de arriba.
  (void)t.tic();

  FuenteCola<red::ConexionEnlace> conexiones{t.colas.conexiones};
  FuenteLlamada llamada{e};
  FuenteNovedades avisos{novedades};
  FuenteCola<red::Consulta> consultas{t.colas.consultas};
  FuenteCola<proto::Mensaje> mensajes{t.colas.mensajes};
  FuentePaquetes paquetes{t.colas.paquetes};

  for (;;) {
    auto eleccion = co_await kit::elegir_con(ctx->almacen->semilla(), conexiones, llamada, avisos, consultas,
                                             mensajes, paquetes, tic);
    if (eleccion.cancelada()) co_return;
    auto& ev = *eleccion;
    switch (ev.index()) {
      case 0:
        TAVRO_INFO(DESTINO, "conexión entrante", campo_equipo(t.d.id));
        marcar_conectado(ctx, t.d.id, true);
        registrar_conexion(e, ctx, t.d, std::move(std::get<0>(ev)));
        e.espera = ctx->tiempos.espera_inicial;
        break;
      case 1: {
        auto r = std::move(std::get<1>(ev));
        t.llamada_terminada(r ? std::move(*r) : Resultado<red::ConexionEnlace>(Error::mensaje("tiempo agotado")));
        break;
      }
      case 2:
        t.novedad(std::get<2>(ev));
        break;
      case 3:
        t.consulta(std::move(std::get<3>(ev)));
        break;
      case 4:
        t.mensaje(std::move(std::get<4>(ev)));
        break;
      case 5: {
        auto p = std::move(std::get<5>(ev));
        for (int n = 0; p; ++n) {
          t.ultima_actividad = kit::ahora(ctx->ejecutor);
          enviar_paquete(e, ctx, t.d, std::move(*p));
          if (n + 1 >= RAFAGA_DE_PAQUETES) break;
          auto otro = t.colas.paquetes.intentar();
          if (!otro || !*otro) break;  // nada más ahora (el cierre se ve en la próxima vuelta)
          p = std::move(*otro);
        }
        if (!p) {
          co_await despedir(e, ctx, t.d);
          co_return;
        }
        break;
      }
      case 6:
        if (!t.tic() && !t.atender_lo_pendiente()) {
          t.terminar_sin_uso();
          co_return;
        }
        break;
    }
  }
}

}  // namespace tavro::enlace
