// `revocar`: equipos o un administrador delegado, para siempre.

#include <fmt/format.h>

#include <algorithm>

#include "auditoria/auditoria.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "llave/firmante.hpp"
#include "ordenes/administracion.hpp"
#include "ordenes/ayudantes.hpp"
#include "ordenes/cambio_de_red.hpp"
#include "ordenes/opciones.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::ordenes {

namespace {

// Revokes a delegated admin, or one or more machines, in a single change of the active network.
// The arguments are resolved into pairs of key and text: the key decides what is revoked, and the
// text serves the question, the audit log and the final message. The check for targets already
// revoked runs on the state first read and again inside the `cambiar_red_activa` callback, just
// before signing.
struct Objetivo {
  Llave32 llave{};
  std::string etiqueta;
};

std::string unir_etiquetas(const std::vector<Objetivo>& objetivos) {
  std::string r;
  for (const auto& o : objetivos) r += (r.empty() ? "" : ", ") + o.etiqueta;
  return r;
}

// `--admin` and a list of machines exclude each other. An admin is found by exact name, a machine
// through `buscar_equipo`; one that cannot be resolved or is already revoked rejects the whole
// order, so nothing is revoked halfway.
Resultado<std::vector<Objetivo>> objetivos_de(const proto::Argumentos& a, const identidad::EstadoRed& estado) {
  std::vector<Objetivo> r;
  if (const auto admin = a.valor(proto::Opcion::Admin)) {
    if (!a.posicionales.empty()) return Error::mensaje("sobran argumentos", Categoria::entrada_invalida);
    for (const auto& [llave, cert] : estado.admins())
      if (cert.nombre == *admin) {
        r.push_back({llave, fmt::format("al admin «{}»", *admin)});
        break;
      }
    if (r.empty()) return Error::mensaje(fmt::format("no hay ningún admin «{}»", *admin), Categoria::no_encontrado);
  } else {
    if (a.posicionales.empty()) return Error::mensaje("falta el equipo (nombre o id)", Categoria::entrada_invalida);
    for (const auto& palabra : a.posicionales) {
      TAVRO_PROBAR(const auto llave, buscar_equipo(estado, palabra));
      if (estado.revocados().count(llave))
        return Error::mensaje(fmt::format("«{}» ya está revocado", palabra), Categoria::otra);
      // Keys are compared, not words: a machine given once by name and once by id stays as a
      // single target, with the text of its first mention.
      if (std::any_of(r.begin(), r.end(), [&](const Objetivo& o) { return o.llave == llave; })) continue;
      r.push_back({llave, fmt::format("al equipo «{}» ({})", palabra, id_corto(llave))});
    }
  }
  return r;
}

// For machines `objetivos_de` has already looked at this, but for an admin this is the first
// check.
Hecho ninguno_revocado(const std::vector<Objetivo>& objetivos, const identidad::EstadoRed& estado) {
  for (const auto& o : objetivos)
    if (estado.revocados().count(o.llave)) return Error::mensaje("ya está revocado", Categoria::otra);
  return {};
}

}  // namespace

Hecho orden_revocar(const proto::Argumentos& a) {
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto estado, red_activa(c));
  TAVRO_PROBAR(const auto objetivos, objetivos_de(a, estado));
  TAVRO_COMPROBAR(ninguno_revocado(objetivos, estado));
  const std::string etiquetas = unir_etiquetas(objetivos);
  TAVRO_COMPROBAR(confirmar(fmt::format("¿Revocar {} para siempre?", etiquetas), a.tiene(proto::Opcion::Si)));
  TAVRO_PROBAR(const Secreto semilla, llave::cargar_llave_firmante(estado, ruta_firmante(a, c)));
  const std::span<const std::uint8_t, 32> s(semilla.data(), 32);
  TAVRO_PROBAR(const auto guardado, cambiar_red_activa(c, [&](identidad::EstadoRed& e) -> Hecho {
    // Otra orden pudo revocarlos entretanto.
    TAVRO_COMPROBAR(ninguno_revocado(objetivos, e));
    for (const auto& o : objetivos) TAVRO_COMPROBAR(firmar_revocacion(e, o.llave, s));
    return {};
  }));
  // The signer's name is looked up in the saved state by the public key derived from the seed. The
  // log gets one line per target, and only after the change has succeeded.
  const std::string firmante = nombre_de_emisor(guardado, identidad::publica_de_semilla(s));
  for (const auto& o : objetivos)
    auditoria::anotar(c.auditoria, fmt::format("revocado {} llave={} por {}", o.etiqueta,
                                               identidad::id_completo(o.llave), firmante));
  consola::escribir_salida(fmt::format(
      "✓ Revocado {}. Los equipos en marcha lo cortan en segundos; los apagados, al volver.\n", etiquetas));
  return {};
}

}  // namespace tavro::ordenes
