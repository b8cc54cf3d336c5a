// `admin admins`: los administradores delegados de la red activa.

#include <fmt/format.h>

#include <algorithm>

#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/tiempo.hpp"
#include "ordenes/administracion.hpp"
#include "ordenes/comunes.hpp"
#include "proto/catalogo.hpp"

namespace tavro::ordenes {

namespace {

// The action number is the index into the table, so the order of the names must not change.
// Numbers outside 0 to 3 are dropped: {1, 3, 9} gives «miembros,recursos».
std::string nombres_cortos_de_acciones(std::span<const std::int32_t> acciones) {
  static constexpr std::string_view NOMBRES[] = {"ninguna", "miembros", "revocar", "recursos"};
  std::vector<std::string> r;
  for (const auto a : acciones)
    if (a >= 0 && a <= 3) r.emplace_back(NOMBRES[a]);
  return unir(r, ",");
}

}  // namespace

Hecho orden_admin_admins(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto estado, red_activa(c));
  const std::uint64_t t = identidad::ahora_unix();
  std::vector<const identidad::CertificadoAdmin*> admins;
  for (const auto& [_, cert] : estado.admins()) admins.push_back(&cert);
  if (admins.empty()) {
    consola::escribir_salida("Sin administradores delegados (solo la raíz).\n");
    return {};
  }
  // Equal names keep the order in which the state lists them.
  std::stable_sort(admins.begin(), admins.end(),
                   [](const auto* x, const auto* y) { return x->nombre < y->nombre; });
  std::vector<proto::EtiquetaRed> catalogo;
  if (estado.politica()) catalogo = estado.politica()->etiquetas;
  std::string texto;
  for (const auto* adm : admins) {
    // An empty label list means no limit, not no access.
    const std::string alcance =
        adm->etiquetas.empty() ? "toda la red" : unir(proto::nombres_de_etiquetas(adm->etiquetas, catalogo), ",");
    std::string situacion;
    // Revocation is tested first because a revoked certificate may still be within its dates.
    if (estado.revocados().count(adm->llave)) situacion = "REVOCADO";
    else if (estado.admin_vigente(adm->llave, t)) situacion = fmt::format("caduca en {} días", adm->caduca > t ? (adm->caduca - t) / 86400 : 0);
    else situacion = "caducado";
    // The widths are minimums, so a longer name shifts its row instead of being cut.
    texto += fmt::format("{:<16} etiquetas: {:<20} acciones: {:<18} {}\n", adm->nombre, alcance,
                         nombres_cortos_de_acciones(adm->acciones), situacion);
  }
  consola::escribir_salida(texto);
  return {};
}

}  // namespace tavro::ordenes
