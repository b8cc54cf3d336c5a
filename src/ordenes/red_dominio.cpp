// `red dominio`: un documento de la red nuevo con otro dominio privado,
// firmado por la raíz.

#include <fmt/format.h>

#include "auditoria/auditoria.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/declaracion.hpp"
#include "identidad/tiempo.hpp"
#include "ordenes/cambio_de_red.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/llave_raiz.hpp"
#include "ordenes/opciones.hpp"
#include "ordenes/red.hpp"
#include "ordenes/textos_de_red.hpp"
#include "proto/nombres.hpp"

namespace tavro::ordenes {

namespace {

// Changes the network's private domain by signing a new version of its document with the root key.
// The order checks the domain and the active network first, opens the root key, and then makes the
// change inside cambiar_red_activa, on the state that function hands over. dominio_nuevo runs
// twice: once to refuse before the root key is opened, and again on that state, which may no
// longer be the one read at the start. It requires a document, and this is what lets the later
// code dereference it.
Hecho dominio_nuevo(const identidad::EstadoRed& estado, const std::string& dominio) {
  if (!estado.documento()) return Error::mensaje("el estado no tiene el documento de la red", Categoria::otra);
  if (estado.documento()->dominio == dominio)
    return Error::mensaje(fmt::format("la red ya usa el dominio «{}»", dominio), Categoria::otra);
  return {};
}

}  // namespace

Hecho orden_red_dominio(const proto::Argumentos& a) {
  TAVRO_PROBAR(const std::string dominio, una_posicional(a, "el dominio nuevo"));
  if (!proto::dominio_valido(dominio)) return Error::mensaje(std::string(DOMINIO_INVALIDO), Categoria::entrada_invalida);
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto estado, red_activa_para_cambiar(c));
  TAVRO_COMPROBAR(dominio_nuevo(estado, dominio));
  TAVRO_PROBAR(const Secreto raiz,
               abrir_llave_raiz(opcion_raiz(a, c), estado, "el dominio solo lo cambia la llave raíz de esta red"));
  // The callback fills these in for the audit entry and the final message, which therefore
  // describe the document that was really replaced.
  std::string anterior, nombre;
  std::uint64_t version = 0;
  TAVRO_COMPROBAR(cambiar_red_activa(c, [&](identidad::EstadoRed& e) -> Hecho {
    TAVRO_COMPROBAR(dominio_nuevo(e, dominio));
    const auto& doc = *e.documento();
    anterior = doc.dominio;
    nombre = doc.nombre;
    // One more than the document in e, not than the copy read earlier: if e holds version 4,
    // version 5 is signed.
    version = doc.version + 1;
    // The document is signed whole, so whatever is not copied here is lost to the network: id,
    // name and IPv4 range must be carried over even though only the domain changes.
    proto::Red red;
    red.id_red.assign(e.id_red().begin(), e.id_red().end());
    red.version = version;
    red.nombre = doc.nombre;
    red.dominio = dominio;
    if (doc.ipv4) {
      red.ipv4_red = doc.ipv4->red;
      red.ipv4_prefijo = doc.ipv4->prefijo;
    }
    const auto firmado =
        identidad::firmar_declaracion(identidad::TipoDeclaracion::documento, red.a_bytes(), semilla_de(raiz));
    auto aplicada = e.aplicar_declaracion(firmado, identidad::ahora_unix());
    // A rejected declaration and one that changes nothing both end the callback with an error,
    // under the same context.
    if (!aplicada) return std::move(aplicada).error().contexto("el documento de la red no es válido");
    if (!*aplicada) return Error::mensaje("el estado no cambió").contexto("el documento de la red no es válido");
    return {};
  }));
  auditoria::anotar(c.auditoria, fmt::format("dominio «{}» → «{}» (red v{})", anterior, dominio, version));
  consola::escribir_salida(
      fmt::format("✓ La red «{}» usa ahora el dominio «{}» (versión {}).\n"
                  "  Los equipos lo reciben al conectar; este equipo, al recargar o en menos de un minuto.\n",
                  nombre, dominio, version));
  return {};
}

}  // namespace tavro::ordenes
