// Recursos: equipos sin el programa tras una pasarela miembro.

#include <fmt/format.h>

#include "identidad/estado.hpp"
#include "proto/direcciones.hpp"
#include "identidad/etiquetas.hpp"
#include "identidad/firma.hpp"
#include "identidad/reglas.hpp"
#include "proto/nombres.hpp"

namespace tavro::identidad {

namespace {

bool direccion_imposible(std::uint32_t ip) {
  return ip == 0xffffffffu || ip == 0 || (ip >> 24) == 127 || (ip >> 28) == 0xe;
}

}  // namespace

// Stores a resource and returns true, or returns false when the stored one stays. Whether the
// gateway is a member isn't checked here, since recursos_vigentes judges that for a given instant.
Resultado<bool> EstadoRed::aplicar_recurso(const proto::Firmado& f, std::uint64_t t) {
  TAVRO_PROBAR(auto r, decodificar_cuerpo<proto::Recurso>(f));
  TAVRO_COMPROBAR(comprobar_id_red(r.id_red, id_red_));
  if (r.id.size() != 32) return Error::mensaje("id de recurso de largo inválido");
  if (auto p = comprobar_llave(r.pasarela); !p) return std::move(p).error().contexto("pasarela");
  if (!proto::nombre_valido(r.nombre, 63)) return Error::mensaje("nombre inválido");
  if (!etiquetas_ordenadas(r.etiquetas)) return Error::mensaje("etiquetas inválidas");
  if (direccion_imposible(r.direccion))
    return Error::mensaje(fmt::format("{} no puede ser la dirección de un recurso", proto::mostrar_ipv4(r.direccion)));
  if (!documento_) return Error::mensaje("sin documento de la red");
  if (!documento_->ipv4 || !documento_->ipv4->es_anfitrion(r.ipv4))
    return Error::mensaje(fmt::format("IPv4 {} fuera del rango de la red", proto::mostrar_ipv4(r.ipv4)));
  if (documento_->ipv4->contiene(r.direccion))
    return Error::mensaje(
        fmt::format("la dirección real {} está dentro del rango de la red", proto::mostrar_ipv4(r.direccion)));
  const auto id = a_bytes32(std::span<const std::uint8_t>(r.id));
  const auto guardado = recursos_.find(id);
  if (!es_raiz(f.firmante)) {
    const auto* admin = admin_vigente(f.firmante, t);
    if (admin == nullptr) return Error::no_autorizado("el emisor no es un administrador vigente");
    if (!admin->puede(ACCION_RECURSOS)) return Error::no_autorizado("el admin no puede declarar recursos");
    if (!etiquetas_incluidas(admin->etiquetas, r.etiquetas))
      return Error::no_autorizado("etiquetas fuera del alcance del emisor");
    // The stored tags count too: otherwise an administrator for tag 1 could take over a resource
    // tagged 5 by declaring it again with tag 1 and a higher serie.
    if (guardado != recursos_.end() && !etiquetas_incluidas(admin->etiquetas, guardado->second.etiquetas))
      return Error::no_autorizado("el recurso está fuera del alcance del emisor");
  }
  if (guardado != recursos_.end() &&
      !es_mas_nueva(r.serie, f, guardado->second.serie, guardado->second.firmado, raiz_)) {
    // El espejo de la regla de alcance: el guardado, de un administrador que
    // no cubre las etiquetas de este, se habría rechazado de llegar después.
    const auto& g = guardado->second;
    // Example: one stored by an administrator for tag 1 has serie 9, then the root sends tag 5
    // with serie 4. The root's is older, yet in the other order the administrator's would fail the
    // check on stored tags, so the root's replaces it.
    const auto adm = admins_.find(g.emisor);
    if (g.emisor == raiz_ || adm == admins_.end() || etiquetas_incluidas(adm->second.etiquetas, r.etiquetas))
      return false;
  }
  // A withdrawn resource is stored as well, so its serie keeps older declarations from bringing it
  // back.
  recursos_[id] = RecursoVigente{id, std::move(r.nombre), std::move(r.etiquetas),
                                 a_bytes32(std::span<const std::uint8_t>(r.pasarela)), r.direccion, r.ipv4,
                                 r.serie, r.quitado, a_bytes32(std::span<const std::uint8_t>(f.firmante)), f};
  return true;
}

}  // namespace tavro::identidad
