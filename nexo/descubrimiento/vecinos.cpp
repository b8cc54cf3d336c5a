/*
 * Keeps a bounded table of what neighbours announced and decides which announcements deserve to
 * enter it. juzgar only reads the table and guardar writes it, so the caller can check the
 * signature between the two.
 */
#include "descubrimiento/vecinos.hpp"

#include <algorithm>

namespace nexo::descubrimiento {

Veredicto Vecinos::juzgar(const Anuncio& a, std::uint64_t pared_ms, bool eco_abierto) const {
  if (a.id == propio_) return Veredicto::propio;
  if (a.tipo == Tipo::respuesta && eco_abierto) return Veredicto::vale;
  // Subtracts the smaller from the larger because unsigned values would wrap: 1000 against 4000
  // gives 3000 either way round.
  const auto distancia = a.marca_ms > pared_ms ? a.marca_ms - pared_ms : pared_ms - a.marca_ms;
  if (distancia > limites_.tolerancia_ms) return Veredicto::fuera_de_hora;
  if (auto it = tabla_.find(a.id); it != tabla_.end() && a.marca_ms <= it->second.ultima_marca) return Veredicto::viejo;
  return Veredicto::vale;
}

void Vecinos::guardar(const Anuncio& a, const std::vector<Direccion>& direcciones, Instante ahora) {
  if (a.id == propio_) return;
  if (!tabla_.contains(a.id) && tabla_.size() >= limites_.max_ids) hacer_sitio();
  auto& e = tabla_[a.id];
  // An answer with an open echo can carry a lower mark. Keeping the maximum, 5000 over 3000, stops
  // announcements already superseded from passing again.
  e.ultima_marca = std::max(e.ultima_marca, a.marca_ms);
  e.renovada = ahora;
  for (const auto& d : direcciones) {
    // Removing before reinserting at the front avoids duplicates and leaves the addresses seen
    // longest ago at the end, where resize cuts.
    std::erase_if(e.direcciones, [&](const Vista& v) { return v.direccion == d; });
    e.direcciones.insert(e.direcciones.begin(), Vista{d, ahora});
  }
  std::erase_if(e.direcciones, [&](const Vista& v) { return ahora - v.vista > limites_.vida; });
  if (e.direcciones.size() > MAX_DIRECCIONES) e.direcciones.resize(MAX_DIRECCIONES);
}

// Se va el id renovado hace más tiempo: un vecino vivo se anuncia a menudo.
void Vecinos::hacer_sitio() {
  auto viejo = std::min_element(tabla_.begin(), tabla_.end(),
                                [](const auto& x, const auto& y) { return x.second.renovada < y.second.renovada; });
  if (viejo != tabla_.end()) tabla_.erase(viejo);
}

std::vector<Direccion> Vecinos::direcciones(const IdEquipo& id, Instante ahora) const {
  std::vector<Direccion> r;
  auto it = tabla_.find(id);
  if (it == tabla_.end()) return r;
  for (const auto& v : it->second.direcciones)
    if (ahora - v.vista <= limites_.vida) r.push_back(v.direccion);
  return r;
}

std::vector<Direccion> utiles(const std::vector<Direccion>& anunciadas, unsigned long ambito_v6) {
  std::vector<Direccion> r;
  for (auto d : anunciadas) {
    const auto ip = d.address();
    if (ip.is_unspecified() || ip.is_loopback() || ip.is_multicast()) continue;
    if (ip.is_v6()) {
      auto v6 = ip.to_v6();
      if (v6.is_v4_mapped()) continue;
      if (v6.is_link_local()) {
        // Without a scope, a link-local address does not say which interface to use.
        if (ambito_v6 == 0) continue;
        v6.scope_id(ambito_v6);
        d.address(v6);
      }
    }
    if (std::find(r.begin(), r.end(), d) == r.end()) r.push_back(d);
  }
  return r;
}

}  // namespace nexo::descubrimiento
