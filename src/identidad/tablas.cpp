// Tablas derivadas del estado para un instante: direcciones, nombres y
// recursos. Varios pueden reclamar una dirección o un nombre; un orden fijo lo
// resuelve para que todos los equipos calculen las mismas tablas.

#include <algorithm>
#include <set>
#include <unordered_set>

#include "identidad/estado.hpp"
#include "identidad/etiquetas.hpp"
#include "identidad/tiempo.hpp"

namespace tavro::identidad {

namespace {

// El orden de conflicto: el firmado por la raíz gana; entre dos del mismo
// tipo de firmante, la `serie` menor; con la misma serie, el id menor.
struct Aspirante {
  bool de_raiz;
  std::uint64_t serie;
  const Bytes32* id;
};

bool gana(const Aspirante& a, const Aspirante& b) {
  if (a.de_raiz != b.de_raiz) return a.de_raiz;
  if (a.serie != b.serie) return a.serie < b.serie;
  return *a.id < *b.id;
}

template <class Clave, class T>
void reclamar(std::map<Clave, std::pair<Aspirante, T>>& tabla, const Clave& clave, const Aspirante& a, T valor) {
  auto [it, nuevo] = tabla.try_emplace(clave, a, valor);
  if (!nuevo && gana(a, it->second.first)) it->second = {a, valor};
}

}  // namespace

std::map<Bytes32, std::uint32_t> EstadoRed::tabla_ipv4(std::uint64_t t) const {
  std::map<Bytes32, std::uint32_t> r;
  if (!documento_ || !documento_->ipv4) return r;
  const auto& rango = *documento_->ipv4;
  std::map<std::uint32_t, std::pair<Aspirante, const CertificadoMiembro*>> por_ip;
  for (const auto& [equipo, c] : miembros_) {
    if (!c.ipv4 || !rango.es_anfitrion(*c.ipv4) || miembro_vigente(equipo, t) == nullptr) continue;
    reclamar(por_ip, *c.ipv4, Aspirante{c.emisor == raiz_, c.serie, &c.equipo}, &c);
  }
  for (const auto& [ip, ganador] : por_ip) r.emplace(ganador.second->equipo, ip);
  return r;
}

std::map<std::string, const CertificadoMiembro*> EstadoRed::tabla_nombres(std::uint64_t t) const {
  std::map<std::string, std::pair<Aspirante, const CertificadoMiembro*>> por_nombre;
  for (const auto& [equipo, c] : miembros_) {
    if (miembro_vigente(equipo, t) == nullptr) continue;
    reclamar(por_nombre, c.nombre, Aspirante{c.emisor == raiz_, c.serie, &c.equipo}, &c);
  }
  std::map<std::string, const CertificadoMiembro*> r;
  for (const auto& [nombre, ganador] : por_nombre) r.emplace(nombre, ganador.second);
  return r;
}

std::vector<const RecursoVigente*> EstadoRed::recursos_vigentes(std::uint64_t t) const {
  std::vector<const RecursoVigente*> r;
  if (!documento_) return r;
  const auto ipv4 = tabla_ipv4(t);
  const auto nombres = tabla_nombres(t);
  std::unordered_set<std::uint32_t> ips_de_miembros;
  for (const auto& [_, ip] : ipv4) ips_de_miembros.insert(ip);

  std::map<std::uint32_t, std::pair<Aspirante, const RecursoVigente*>> por_ip;
  for (const auto& [id, rec] : recursos_) {
    if (rec.quitado) continue;
    const auto* pasarela = miembro_vigente(rec.pasarela, t);
    if (pasarela == nullptr) continue;
    if (rec.emisor != raiz_) {
      // `admin_vigente` ya exige que no esté revocado y que su ventana cubra t.
      const auto* admin = admin_vigente(rec.emisor, t);
      if (admin == nullptr || !admin->puede(ACCION_RECURSOS) ||
          !etiquetas_incluidas(admin->etiquetas, rec.etiquetas) ||
          !etiquetas_incluidas(admin->etiquetas, pasarela->etiquetas))
        continue;
    }
    if (!documento_->ipv4 || !documento_->ipv4->es_anfitrion(rec.ipv4)) continue;
    // Los miembros ganan a los recursos.
    if (ips_de_miembros.count(rec.ipv4) || nombres.count(rec.nombre)) continue;
    reclamar(por_ip, rec.ipv4, Aspirante{rec.emisor == raiz_, rec.serie, &rec.id}, &rec);
  }
  std::map<std::string, std::pair<Aspirante, const RecursoVigente*>> por_nombre;
  for (const auto& [_, g] : por_ip) reclamar(por_nombre, g.second->nombre, g.first, g.second);
  for (const auto& [_, g] : por_nombre) r.push_back(g.second);
  std::sort(r.begin(), r.end(), [](const RecursoVigente* a, const RecursoVigente* b) { return a->id < b->id; });
  return r;
}

std::vector<const RecursoVigente*> EstadoRed::recursos_enrutables(std::uint64_t t) const {
  // Los recursos se reenvían por IPv4: una pasarela sin IPv4 no los sirve.
  const auto ipv4 = tabla_ipv4(t);
  auto r = recursos_vigentes(t);
  std::erase_if(r, [&](const RecursoVigente* rec) { return !ipv4.count(rec->pasarela); });
  return r;
}

std::optional<std::uint32_t> EstadoRed::primera_ipv4_libre(std::uint64_t t) const {
  if (!documento_ || !documento_->ipv4 || documento_->ipv4->prefijo >= 31) return std::nullopt;
  const auto& rango = *documento_->ipv4;
  std::unordered_set<std::uint32_t> tomadas;
  for (const auto& [_, ip] : tabla_ipv4(t)) tomadas.insert(ip);
  // Los recursos quitados o fuera de vigor también cuentan como tomados.
  for (const auto& [_, rec] : recursos_) tomadas.insert(rec.ipv4);
  for (std::uint32_t c = rango.red + 1; c != rango.difusion(); ++c)
    if (!tomadas.count(c)) return c;
  return std::nullopt;
}

}  // namespace tavro::identidad
