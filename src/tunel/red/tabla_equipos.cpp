/*
 * Turns the shared network state into what the tunnel needs to run: the DNS zone, the address list
 * of each reachable equipo and an index from address to equipo. Updating keeps the entries that
 * did not change, along with their links. Sending looks up the destination in the index and queues
 * the packet on that equipo's link, whose task is started on first use or after the old one has
 * closed. Table, zone and views each have their own mutex, and the table functions hold the
 * table's while they touch an entry or its link.
 */
#include "tunel/red/tabla_equipos.hpp"

#include <set>

#include <asio/post.hpp>

#include "registro/capas.hpp"
#include "tunel/red/enlace/tarea_enlace.hpp"

namespace tavro::red {

namespace {

DireccionIp ipv6(const identidad::Ipv6& b) { return DireccionIp::v6(b); }

// Most significant byte first: 0x0A080002 becomes 10.8.0.2.
std::array<std::uint8_t, 4> bytes_v4(std::uint32_t n) {
  return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n)};
}

std::optional<dns::Nombre> nombre_completo(const std::string& nombre, const std::string& dominio) {
  return dns::nombre_de_texto(nombre + "." + dominio);
}

// Arranca la tarea del enlace de una entrada y deja en ella su lado de envío.
// Se llama con el cerrojo de la tabla tomado.
EnvioEnlace& arrancar_enlace(const Contexto& ctx, const IdEquipo& id, EntradaEquipo& entrada) {
  // Four bounded queues: the receiving ends move into the task and the sending ends stay in the
  // entry.
  auto [paquetes_tx, paquetes_rx] = kit::cola<Paquete>(EnvioEnlace::CAPACIDAD_PAQUETES);
  auto [conexiones_tx, conexiones_rx] = kit::cola<ConexionEnlace>(EnvioEnlace::CAPACIDAD_CONEXIONES);
  auto [consultas_tx, consultas_rx] = kit::cola<Consulta>(EnvioEnlace::CAPACIDAD_CONSULTAS);
  auto [mensajes_tx, mensajes_rx] = kit::cola<proto::Mensaje>(EnvioEnlace::CAPACIDAD_MENSAJES);
  enlace::DatosEnlace datos;
  datos.direcciones = entrada.direcciones;
  datos.id = id;
  datos.destino.id = id;
  // Without known hints the link still starts, with only the id as its destination.
  if (const auto p = ctx->pistas.find(id); p != ctx->pistas.end()) datos.destino.pistas = p->second;
  enlace::ColasEnlace colas{std::move(paquetes_rx), std::move(conexiones_rx), std::move(consultas_rx),
                            std::move(mensajes_rx)};
  // La tarea empieza después, no aquí dentro: se está bajo el cerrojo de la
  // tabla y el paquete que la crea aún no está en su cola.
  asio::post(ctx->ejecutor, [ej = ctx->ejecutor, t = enlace::tarea_enlace(std::move(colas), ctx, std::move(datos))]() mutable {
    kit::lanzar(ej, std::move(t));
  });
  entrada.enlace = EnvioEnlace{std::move(paquetes_tx), std::move(conexiones_tx), std::move(consultas_tx),
                               std::move(mensajes_tx)};
  // The reference points inside the table entry, so it must not outlive the lock.
  return *entrada.enlace;
}

}  // namespace

// Runs in two stages: first it computes the zone and the address lists from the state, then it
// reconciles the live table with them. The lists are built without holding the table's mutex, so
// packets can still be routed meanwhile.
void actualizar_tabla_equipos(const Contexto& ctx) {
  // A single instant for the whole pass, so a certificate cannot count as valid for the zone and
  // expired for the table.
  const auto t = ctx->almacen->ahora();
  std::map<IdEquipo, std::vector<DireccionIp>> nuevas;
  const bool seguir = ctx->almacen->con_estado([&](const identidad::EstadoRed& e) {
    // Una red rotada con el estado de la nueva: no se toca nada hasta que el
    // monitor cambie de red.
    if (e.rotada() && e.rotada()->nueva) return false;

    // A new zone is built apart and published by swapping the pointer, so nobody sees it half
    // filled. Without a document it is published with no domain, and the DNS server then refuses
    // every name.
    auto zona = std::make_shared<ZonaDns>();
    const auto ipv4 = e.tabla_ipv4(t);
    const auto recursos = e.recursos_enrutables(t);
    if (e.documento()) {
      const auto& dominio = e.documento()->dominio;
      zona->dominio = dns::nombre_de_texto(dominio);
      if (zona->dominio) {
        for (const auto& [nombre, cert] : e.tabla_nombres(t)) {
          const auto completo = nombre_completo(nombre, dominio);
          if (!completo) continue;
          RegistroZona r;
          r.ipv6 = e.ipv6_de_equipo(cert->equipo);
          if (ctx->con_ipv4)
            if (const auto v4 = ipv4.find(cert->equipo); v4 != ipv4.end()) r.ipv4 = bytes_v4(v4->second);
          zona->poner(*completo, r);
        }
        // Los recursos van detrás: uno que se llame como un miembro le quita el nombre.
        if (ctx->con_ipv4)
          for (const auto* rec : recursos) {
            const auto completo = nombre_completo(rec->nombre, dominio);
            if (!completo) continue;
            RegistroZona r;
            r.ipv4 = bytes_v4(rec->ipv4);
            zona->poner(*completo, r);
          }
      }
    }
    {
      std::lock_guard cerrojo(ctx->m_zona);
      ctx->zona = std::move(zona);
    }

    // Resource addresses grouped by the equipo that serves them. Those whose pasarela is this
    // equipo or is not a current member are never added to a list, so they get no route.
    std::map<IdEquipo, std::vector<DireccionIp>> de_pasarela;
    if (ctx->con_ipv4)
      for (const auto* rec : recursos) de_pasarela[rec->pasarela].push_back(DireccionIp::v4_de_numero(rec->ipv4));
    for (const auto& [id, _] : e.miembros()) {
      if (id == ctx->equipo || !e.miembro_vigente(id, t)) continue;
      auto& lista = nuevas[id];
      // The order is fixed: IPv6, its own IPv4, then resources. The lists are later compared
      // element by element, so a different order would look like a change and restart the link.
      lista.push_back(ipv6(e.ipv6_de_equipo(id)));
      if (const auto v4 = ipv4.find(id); v4 != ipv4.end()) lista.push_back(DireccionIp::v4_de_numero(v4->second));
      if (auto p = de_pasarela.find(id); p != de_pasarela.end()) {
        lista.insert(lista.end(), p->second.begin(), p->second.end());
        de_pasarela.erase(p);
      }
    }
    return true;
  });
  // After a rotation the previous zone, table and views all stay as they were.
  if (!seguir) return;

  std::vector<IdEquipo> presentes;
  {
    std::lock_guard cerrojo(ctx->enlaces.m);
    auto& tabla = ctx->enlaces.tabla;
    const std::size_t antes = tabla.equipos.size();
    for (auto i = tabla.equipos.begin(); i != tabla.equipos.end();) {
      const auto n = nuevas.find(i->first);
      // An equal list keeps the entry and its running link. What remains in nuevas is then what
      // must be inserted: if A is unchanged, B has a new address and C is new, then A stays, B is
      // erased and re-created without a link, and C is added.
      if (n != nuevas.end() && *i->second.direcciones == n->second) {
        nuevas.erase(n);
        ++i;
      } else {
        // Al irse el último lado de envío, la tarea del enlace se despide y termina.
        i = tabla.equipos.erase(i);
      }
    }
    for (auto& [id, lista] : nuevas)
      tabla.equipos.emplace(id, EntradaEquipo{std::make_shared<const std::vector<DireccionIp>>(std::move(lista)), {}});
    // Rebuilt from scratch so that no address of a removed entry survives. emplace does not
    // overwrite, so an address held by two equipos stays with the first one visited.
    tabla.indice.clear();
    for (const auto& [id, entrada] : tabla.equipos)
      for (const auto& d : *entrada.direcciones) tabla.indice.emplace(d, id);
    if (tabla.equipos.size() != antes)
      TAVRO_INFO("tavro::tunel::red", "tabla de equipos actualizada", registro::campo("equipos", tabla.equipos.size()));
    // The ids are copied out so that the remaining steps do not need the table's mutex.
    presentes.reserve(tabla.equipos.size());
    for (const auto& [id, _] : tabla.equipos) presentes.push_back(id);
  }
  {
    const std::set<IdEquipo> conjunto(presentes.begin(), presentes.end());
    std::lock_guard cerrojo(ctx->m_vistas);
    std::erase_if(ctx->vistas, [&](const auto& v) { return !conjunto.contains(v.first); });
  }
  // Called with none of these mutexes held, so the hook can use enlace_de, which locks the table.
  if (ctx->ganchos.recalcular_vecinos) ctx->ganchos.recalcular_vecinos(ctx, presentes);
}

// Returns a copy of the sending side, usable after the lock is released, or nothing if the equipo
// is not in the table. A closed link is replaced by a new one.
std::optional<EnvioEnlace> enlace_de(const Contexto& ctx, const IdEquipo& id) {
  std::lock_guard cerrojo(ctx->enlaces.m);
  auto i = ctx->enlaces.tabla.equipos.find(id);
  if (i == ctx->enlaces.tabla.equipos.end()) return std::nullopt;
  if (i->second.enlace && !i->second.enlace->cerrado()) return *i->second.enlace;
  return arrancar_enlace(ctx, id, i->second);
}

void enrutar_paquete(const Contexto& ctx, const DireccionIp& destino, Paquete paquete) {
  std::lock_guard cerrojo(ctx->enlaces.m);
  auto& tabla = ctx->enlaces.tabla;
  const auto d = tabla.indice.find(destino);
  // A destination that belongs to no equipo is dropped silently.
  if (d == tabla.indice.end()) return;
  auto i = tabla.equipos.find(d->second);
  if (i == tabla.equipos.end()) return;
  // Sin copiar el lado de envío: el paquete entra directo en la cola.
  EnvioEnlace& envio =
      (i->second.enlace && !i->second.enlace->cerrado()) ? *i->second.enlace : arrancar_enlace(ctx, d->second, i->second);
  (void)envio.paquetes.intentar_enviar(std::move(paquete));
}

}  // namespace tavro::red
