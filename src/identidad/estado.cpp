/*
 * Judges which administrators and members hold authority at a given instant, and builds, copies
 * and lists the state behind those answers. A member lookup also checks its issuer's delegation
 * unless the root signed the certificate, so revoking an administrator suspends the members it
 * issued without touching their entries. Once rotada_ is set, both lookups return null for any
 * key. The poner_ methods write straight into the maps the lookups read, replacing an entry with
 * the same key.
 */
#include "identidad/estado.hpp"

#include <algorithm>

#include "identidad/derivaciones.hpp"
#include "identidad/etiquetas.hpp"
#include "identidad/firma.hpp"
#include "identidad/tiempo.hpp"

namespace tavro::identidad {

bool CertificadoAdmin::puede(std::int32_t accion) const {
  return std::find(acciones.begin(), acciones.end(), accion) != acciones.end();
}

RedRotada::RedRotada(std::unique_ptr<EstadoRed> n, proto::Firmado f) : nueva(std::move(n)), firmado(std::move(f)) {}
// unique_ptr cannot be copied, so the new network is cloned; if that one is closed too, its own
// RedRotada is cloned in turn.
RedRotada::RedRotada(const RedRotada& otra)
    : nueva(otra.nueva ? std::make_unique<EstadoRed>(*otra.nueva) : nullptr), firmado(otra.firmado) {}
RedRotada& RedRotada::operator=(const RedRotada& otra) {
  if (this != &otra) {
    nueva = otra.nueva ? std::make_unique<EstadoRed>(*otra.nueva) : nullptr;
    firmado = otra.firmado;
  }
  return *this;
}
// Defaulted here, where EstadoRed is complete: unique_ptr needs the full type to destroy it, and
// the header only has a forward declaration at that point.
RedRotada::RedRotada(RedRotada&&) noexcept = default;
RedRotada& RedRotada::operator=(RedRotada&&) noexcept = default;
RedRotada::~RedRotada() = default;

EstadoRed EstadoRed::nuevo(const Bytes32& raiz) {
  EstadoRed e;
  e.raiz_ = raiz;
  e.id_red_ = id_de_red(raiz);
  return e;
}

bool EstadoRed::es_raiz(std::span<const std::uint8_t> llave) const {
  // With both end iterators given, a key of another length compares as different instead of
  // reading past the end.
  return std::equal(llave.begin(), llave.end(), raiz_.begin(), raiz_.end());
}

Hecho EstadoRed::comprobar_llave_guardada(std::span<const std::uint8_t> llave) const {
  // Any other length skips the conversion to 32 bytes and gets its error from comprobar_llave.
  if (llave.size() == 32) {
    const auto k = a_bytes32(llave);
    if (k == raiz_ || miembros_.count(k) || admins_.count(k) || revocados_.count(k) || llaves_del_lote_.count(k))
      return {};
  }
  return comprobar_llave(llave);
}

const CertificadoAdmin* EstadoRed::admin_vigente(std::span<const std::uint8_t> llave, std::uint64_t t) const {
  if (rotada_ || llave.size() != 32) return nullptr;
  const auto k = a_bytes32(llave);
  // Revocation is checked first because a revoked key may still have its entry in admins_.
  if (revocados_.count(k)) return nullptr;
  const auto it = admins_.find(k);
  if (it == admins_.end() || !dentro_de_vigencia(it->second.emitido, it->second.caduca, t)) return nullptr;
  return &it->second;
}

// A delegated certificate may not outlast its delegation: one expiring at 2000 under a delegation
// expiring at 1500 is already invalid at 1000, not just after 1500.
bool EstadoRed::certificado_vigente(const CertificadoMiembro& c, std::uint64_t t) const {
  if (!dentro_de_vigencia(c.emitido, c.caduca, t)) return false;
  if (c.emisor == raiz_) return true;
  const auto* admin = admin_vigente(c.emisor, t);
  // Al caducar la delegación, lo que emitió queda en suspenso hasta que una
  // delegación más nueva de la misma llave lo vuelva a cubrir.
  // La autoridad del emisor se juzga aquí, en cada uso, y no al aplicar: así
  // da lo mismo que la delegación cambiara antes o después de llegar el
  // certificado, y el estado vivo juzga igual que el reconstruido.
  return admin != nullptr && admin->puede(ACCION_MIEMBROS) && etiquetas_incluidas(admin->etiquetas, c.etiquetas) &&
         c.caduca <= admin->caduca;
}

const CertificadoMiembro* EstadoRed::miembro_vigente(std::span<const std::uint8_t> equipo, std::uint64_t t) const {
  if (rotada_ || equipo.size() != 32) return nullptr;
  const auto d = a_bytes32(equipo);
  if (revocados_.count(d)) return nullptr;
  const auto it = miembros_.find(d);
  if (it == miembros_.end() || !certificado_vigente(it->second, t)) return nullptr;
  // Points into miembros_, so it must not be kept once that entry is erased.
  return &it->second;
}

std::vector<const proto::Firmado*> EstadoRed::declaraciones_vigentes() const {
  std::vector<const proto::Firmado*> r;
  // Only a capacity estimate: anteriores_.size() counts keys, not the delegations in each list, so
  // the vector may still grow.
  r.reserve(2 + admins_.size() + anteriores_.size() + miembros_.size() + revocados_.size() + recursos_.size() + 1);
  if (documento_) r.push_back(&documento_->firmado);
  if (politica_) r.push_back(&politica_->firmado);
  for (const auto& [_, a] : admins_) r.push_back(&a.firmado);
  for (const auto& [_, lista] : anteriores_)
    for (const auto& a : lista) r.push_back(&a.firmado);
  for (const auto& [_, m] : miembros_) r.push_back(&m.firmado);
  for (const auto& [_, f] : revocados_) r.push_back(&f);
  for (const auto& [_, rec] : recursos_) r.push_back(&rec.firmado);
  if (rotada_) r.push_back(&rotada_->firmado);
  return r;
}

Ipv6 EstadoRed::ipv6_de_equipo(std::span<const std::uint8_t> equipo) const {
  return identidad::ipv6_de_equipo(id_red_, equipo);
}

void EstadoRed::poner_documento(const DocumentoRed& documento) { documento_ = documento; }
void EstadoRed::poner_admin(const CertificadoAdmin& admin) { admins_[admin.llave] = admin; }
void EstadoRed::poner_revocacion(const Bytes32& llave, const proto::Firmado& revocacion) {
  revocados_[llave] = revocacion;
}
void EstadoRed::poner_miembro(const CertificadoMiembro& miembro) { miembros_[miembro.equipo] = miembro; }
void EstadoRed::poner_marca(const Bytes32& equipo, std::uint64_t serie) { marcas_[equipo] = serie; }

}  // namespace tavro::identidad
