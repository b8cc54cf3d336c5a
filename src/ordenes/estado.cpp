/*
 * Asks the local API for a snapshot of the network and turns it into terminal text, or pings one
 * device through repeated API calls. The text builders depend on nothing but the response and the
 * time passed in; the commands around them check arguments, load the configuration, make the call
 * and print. Ping needs the snapshot too: it resolves the typed word to an entry there, then uses
 * that entry's id for every attempt.
 */
#include "ordenes/estado.hpp"

#include <fmt/format.h>

#include <thread>

#include "api/cliente.hpp"
#include "consola/salida.hpp"
#include "identidad/id_equipo.hpp"
#include "identidad/tiempo.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/opciones.hpp"
#include "proto/catalogo.hpp"
#include "proto/direcciones.hpp"
#include "proto/numero.hpp"

namespace tavro::ordenes {

namespace {

std::string texto_de_version(const std::optional<proto::Version>& v) {
  if (!v) return "?";
  return fmt::format("{}.{}.{}", v->mayor, v->menor, v->parche);
}

// An entry without `vista` counts as not connected, so callers need no check of their own.
bool conectado(const proto::EquipoApi& e) { return e.vista && e.vista->conectado; }

Resultado<proto::RespuestaApi> pedir_estado(const Configuracion& c) {
  return api::llamar(c.api, api::peticion_de_estado());
}

}  // namespace

std::string texto_de_conexion(const proto::EquipoApi& e, std::uint64_t ahora) {
  if (e.yo) return "(este equipo)";
  if (!e.vista) return "sin conexión";
  const auto& v = *e.vista;
  if (v.conectado) {
    // Rounds up, so a small nonzero latency never shows as 0 ms: 2000 µs gives 2, 2001 µs gives 2
    // + 1 = 3, and 40 µs gives 1.
    const std::uint64_t ms = v.rtt_us / 1000 + (v.rtt_us % 1000 != 0 ? 1 : 0);
    return fmt::format("{} {} ms", v.relay ? "relay" : "directo", ms);
  }
  // Zero stands for never seen; without this case the age would be counted from the Unix epoch and
  // come out as thousands of days.
  if (v.visto == 0) return "sin conexión (visto nunca)";
  // A `visto` ahead of our clock gives age 0; the plain unsigned subtraction would wrap to a huge
  // number.
  const std::uint64_t d = ahora > v.visto ? ahora - v.visto : 0;
  // Each limit is the last second of its unit and the divisions truncate: 59 s is still "ahora",
  // 60 s is 1 min, 3599 s is 59 min, and 7199 s is 1 h.
  if (d <= 59) return "sin conexión (visto ahora)";
  if (d <= 3599) return fmt::format("sin conexión (visto hace {} min)", d / 60);
  if (d <= 86399) return fmt::format("sin conexión (visto hace {} h)", d / 3600);
  return fmt::format("sin conexión (visto hace {} días)", d / 86400);
}

std::string texto_de_estado(const proto::RespuestaApi& r, std::uint64_t ahora) {
  std::string t = fmt::format("Red «{}» (dominio {}) · Tavro {} · política v{}\n", r.red, r.dominio,
                              texto_de_version(r.version), r.politica);
  // Only the first entry marked as our own is used; if there is none, the line is simply left out.
  for (const auto& e : r.equipos) {
    if (!e.yo) continue;
    t += fmt::format("Este equipo: {}.{} · {}{}\n", e.nombre, r.dominio, e.ipv6,
                     e.ipv4.empty() ? std::string() : " · " + e.ipv4);
    break;
  }
  if (r.rol == proto::RolDeEquipo::AdminDelegado) {
    // An empty scope means no restriction, which is why it prints as the whole network and not as
    // a blank.
    const auto alcance = proto::nombres_de_etiquetas(r.alcance, r.catalogo);
    t += fmt::format("Rol: administrador delegado · {} · {}\n", alcance.empty() ? "toda la red" : unir(alcance, ", "),
                     nombres_de_acciones(r.acciones));
  } else if (r.rol == proto::RolDeEquipo::AdminPrincipal) {
    t += "Rol: administrador principal (llave raíz)\n";
  }
  if (r.equipos_ocultos) t += "(La política de la red solo muestra este equipo a los miembros.)\n";
  if (r.gestionado)
    t += "(Red gestionada: la administra su responsable; este equipo no puede salir ni cambiar de red.)\n";
  if (r.respaldo_pendiente)
    t += "⚠ Falta el respaldo en papel de la llave raíz: si este equipo se pierde, sin él la red ya no se podrá "
         "administrar («tavro red respaldo»; ejecútalo desde una terminal de administrador).\n";
  // The warning takes precedence over the age, even when `latido` holds a time. With no warning
  // and `latido` at 0, nothing is printed about the control node.
  if (r.sin_latido) {
    t += "⚠ No llega un latido nuevo del nodo de control: este equipo puede estar aislado (y no recibir "
         "revocaciones), o el control está caído.\n";
  } else if (r.latido != 0) {
    t += fmt::format("Nodo de control: último latido hace {} min\n", ahora > r.latido ? (ahora - r.latido) / 60 : 0);
  }
  std::size_t conectados = 0;
  for (const auto& e : r.equipos)
    if (conectado(e)) ++conectados;
  // The list includes this device, hence the minus one: 5 entries print as 4. The empty case is
  // separate because 0 - 1 would wrap in `size_t`.
  t += fmt::format("Equipos: {} en la red, {} conectados ahora\n", r.equipos.empty() ? 0 : r.equipos.size() - 1,
                   conectados);
  for (const auto& e : r.equipos)
    if (!e.yo && conectado(e)) t += fmt::format("  {:<16} {}\n", e.nombre, texto_de_conexion(e, ahora));
  if (!r.recursos.empty()) {
    // A resource with no `vista` stays in the total but does not count as responding.
    std::size_t responden = 0;
    for (const auto& rec : r.recursos)
      if (rec.visto && rec.visto->estado == proto::EstadoRecurso::Responde) ++responden;
    t += fmt::format("Recursos: {} vía IPv4, {} responden ahora («tavro recursos» los detalla)\n", r.recursos.size(),
                     responden);
  }
  return t;
}

std::string texto_de_equipos(const proto::RespuestaApi& r, std::uint64_t ahora) {
  // These widths must match the row format below. They are minimums: a longer value is not cut, it
  // pushes the rest of its row to the right.
  std::string t = fmt::format("{:<2}{:<16} {:<40} {:<15} {:<30} {:<9} {:<9} etiquetas\n", "", "nombre", "IPv6", "IPv4",
                              "conexión", "versión", "política");
  // Adds "!" only when both versions are known and this one is strictly lower; a version equal to
  // the minimum stays unmarked.
  auto version_marcada = [&](const std::optional<proto::Version>& v) {
    std::string s = texto_de_version(v);
    if (v && r.version_minima && *v < *r.version_minima) s += "!";
    return s;
  };
  for (const auto& e : r.equipos) {
    std::string version = "?", politica = "?";
    // Our own version and policy come from the top level of the response, those of other devices
    // from what `vista->info` holds. Without that info both columns keep "?".
    if (e.yo) {
      version = version_marcada(r.version);
      politica = fmt::format("v{}", r.politica);
    } else if (e.vista && e.vista->info) {
      version = version_marcada(e.vista->info->version);
      politica = fmt::format("v{}", e.vista->info->politica);
    }
    t += fmt::format("{:<2}{:<16} {:<40} {:<15} {:<30} {:<9} {:<9} {}\n", e.yo ? "*" : "", e.nombre, e.ipv6,
                     e.ipv4.empty() ? "-" : e.ipv4, texto_de_conexion(e, ahora), version, politica,
                     unir(proto::nombres_de_etiquetas(e.etiquetas, r.catalogo), ","));
  }
  if (r.version_minima)
    t += fmt::format("(«!»: versión anterior a la mínima de la red, {})\n", texto_de_version(r.version_minima));
  return t;
}

Hecho orden_estado(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto r, pedir_estado(c));
  // The clock is read after the response has arrived, so the ages shown include the time the call
  // took.
  consola::escribir_salida(texto_de_estado(r, identidad::ahora_unix()));
  return {};
}

Hecho orden_equipos(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto r, pedir_estado(c));
  consola::escribir_salida(texto_de_equipos(r, identidad::ahora_unix()));
  return {};
}

namespace {

std::string texto_de_choques(const std::vector<proto::Choque>& choques) {
  std::string r;
  // `r` is empty only on the first pass, so the comma goes between entries and never before the
  // first.
  for (const auto& c : choques)
    r += fmt::format("{}{} ({}/{})", r.empty() ? "" : ", ", c.interfaz, proto::mostrar_ipv4(c.red), c.prefijo);
  return r;
}

}  // namespace

Resultado<PedidoDePing> leer_pedido_de_ping(const proto::Argumentos& a) {
  TAVRO_PROBAR(std::string palabra, una_posicional(a, "el equipo (nombre o id)"));
  std::uint64_t veces = 3;
  if (const auto v = a.valor(proto::Opcion::Veces)) {
    // The count is capped at 32 bits; a value the reader rejects is reported under the option's
    // name instead of falling back to 3.
    const auto n = proto::leer_decimal(*v, 0xFFFFFFFFu);
    if (!n.ok())
      return Error::mensaje(std::string(proto::texto_de_fallo(*n.fallo)), Categoria::entrada_invalida)
          .contexto("--veces inválido");
    veces = n.valor;
  }
  return PedidoDePing{std::move(palabra), veces};
}

Hecho hacer_ping(const PedidoDePing& pedido, const LlamadaApi& llamar, const std::function<void()>& esperar) {
  const std::string& palabra = pedido.equipo;
  const std::uint64_t veces = pedido.veces;
  TAVRO_PROBAR(const auto r, llamar(api::peticion_de_estado()));
  // The word may be a name or an id. If it does not parse as an id, the search below compares
  // names alone.
  const auto id = identidad::analizar_id_equipo(palabra);
  const proto::EquipoApi* equipo = nullptr;
  for (const auto& e : r.equipos) {
    // The size test must come before `std::equal`, which reads as many bytes from `e.equipo` as
    // the parsed id has. The first match in list order wins, whether by name or by id.
    if (e.nombre == palabra || (id && e.equipo.size() == 32 && std::equal(id->begin(), id->end(), e.equipo.begin()))) {
      equipo = &e;
      break;
    }
  }
  if (!equipo) return Error::mensaje(fmt::format("no hay ningún equipo «{}» en la red", palabra), Categoria::otra);
  if (equipo->yo) return Error::mensaje(fmt::format("«{}» es este mismo equipo", palabra), Categoria::entrada_invalida);
  consola::escribir_salida(fmt::format("PING {}.{} ({})\n", equipo->nombre, r.dominio, equipo->ipv6));
  std::uint64_t respondidos = 0;
  std::optional<proto::Info> info;
  for (std::uint64_t i = 0; i < veces; ++i) {
    // Waits between attempts only: 3 attempts make 2 waits, with none before the first or after
    // the last.
    if (i > 0) esperar();
    // A failed API call ends the whole command, unlike an error inside the pong, which counts as
    // one lost attempt and lets the loop go on.
    TAVRO_PROBAR(const auto respuesta, llamar(api::peticion_de_ping(equipo->equipo)));
    if (!respuesta.pong) return Error::mensaje("respuesta sin pong", Categoria::datos_invalidos);
    const auto& pong = *respuesta.pong;
    if (pong.error) {
      consola::escribir_salida(fmt::format("sin respuesta de {}: {}\n", equipo->nombre, *pong.error));
      continue;
    }
    ++respondidos;
    consola::escribir_salida(fmt::format("respuesta de {}: tiempo={:.1f} ms ({})\n", equipo->nombre,
                                         static_cast<double>(pong.rtt_us) / 1000.0, pong.relay ? "relay" : "directo"));
    // Keeps the latest info received; a later reply without it does not erase what is already
    // known.
    if (pong.info) info = pong.info;
  }
  consola::escribir_salida(fmt::format("{} enviados, {} respondidos\n", veces, respondidos));
  if (info && info->ipv4) {
    // A range clash is reported first, since it matters more than an address still waiting to be
    // set. When the address is assigned and installed, nothing is printed.
    if (!info->ipv4->choques.empty())
      consola::escribir_salida(fmt::format("IPv4 en {}: el rango de la red choca con {}\n", equipo->nombre,
                                           texto_de_choques(info->ipv4->choques)));
    else if (!equipo->ipv4.empty() && !info->ipv4->instalada)
      consola::escribir_salida(fmt::format("IPv4 en {}: asignada, se pone en unos segundos\n", equipo->nombre));
  }
  // One reply is enough for success. A count of 0 skips the loop and so ends here as a failure.
  if (respondidos == 0) return Error::mensaje(fmt::format("{} no respondió", equipo->nombre), Categoria::otra);
  return {};
}

Hecho orden_ping(const proto::Argumentos& a) {
  // Las palabras y --veces se comprueban antes de cargar la configuración.
  TAVRO_PROBAR(const auto pedido, leer_pedido_de_ping(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  return hacer_ping(
      pedido, [&](const proto::PeticionApi& p) { return api::llamar(c.api, p); },
      [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
}

}  // namespace tavro::ordenes
