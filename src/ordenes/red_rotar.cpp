// `red rotar`: la red pasa a una raíz nueva. La red nueva (otro id, otras
// direcciones) lleva el documento, la política y los equipos vigentes, y la
// vieja recibe una rotación firmada por su raíz que la contiene entera: cada
// equipo que la recibe se cambia solo.

#include <fmt/format.h>

#include <algorithm>

#include "auditoria/auditoria.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/declaracion.hpp"
#include "identidad/emision.hpp"
#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "identidad/tiempo.hpp"
#include "llave/archivos.hpp"
#include "llave/frase.hpp"
#include "ordenes/ayudantes.hpp"
#include "ordenes/cambio_de_red.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/llave_raiz.hpp"
#include "ordenes/opciones.hpp"
#include "ordenes/red.hpp"
#include "politica/documento.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/hex.hpp"
#include "tavro/id_corto.hpp"
#include "tavro/ruta.hpp"
#include "tavro/unicode.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::ordenes {

namespace {

// Moves the network to a freshly generated root key. It works out which machines pass, asks for
// confirmation and builds in memory a second `EstadoRed` with its own document, policy and
// certificates, signed with the new seed. That state travels whole inside a rotation signed by the
// old root, which is applied to the active network. The new key's encrypted file is written before
// the rotation is applied, so a failure to write it stops the command while the old network still
// stands.
Resultado<std::vector<Llave32>> excluidos(const proto::Argumentos& a, const identidad::EstadoRed& estado) {
  std::vector<Llave32> r;
  auto valor = a.valor(proto::Opcion::Excluir).value_or("");
  while (!valor.empty()) {
    const auto coma = valor.find(',');
    // With "pc1, pc2" the first turn takes "pc1" and removes four characters; " pc2" is left, gets
    // trimmed, and ends the loop because it has no comma. Empty pieces, as in "pc1,,pc2", are
    // skipped, while a name that cannot be resolved stops the command.
    const auto trozo = unicode::recortar(valor.substr(0, coma));
    if (!trozo.empty()) {
      TAVRO_PROBAR(const auto llave, buscar_equipo(estado, trozo));
      r.push_back(llave);
    }
    if (coma == std::string_view::npos) break;
    valor.remove_prefix(coma + 1);
  }
  return r;
}

// Los equipos vigentes que pasan, en el orden de la tabla de miembros. Un
// revocado nunca pasa: en la red nueva nadie lo ha revocado, y su
// certificado volvería a valer.
std::vector<const identidad::CertificadoMiembro*> que_pasan(const identidad::EstadoRed& estado,
                                                            const std::vector<Llave32>& fuera, std::uint64_t t) {
  std::vector<const identidad::CertificadoMiembro*> r;
  for (const auto& [llave, _] : estado.miembros()) {
    if (estado.revocados().count(llave) || std::find(fuera.begin(), fuera.end(), llave) != fuera.end()) continue;
    // Members without a certificate in force at `t` stay out as well. The pointers are not copies,
    // so `estado` must outlive the list.
    if (const auto* c = estado.miembro_vigente(llave, t)) r.push_back(c);
  }
  return r;
}

// Turns "nothing changed" into an error: in a state built from nothing, each declaration has to
// take effect.
Hecho aplicar(identidad::EstadoRed& estado, const proto::Firmado& f, std::uint64_t t) {
  TAVRO_PROBAR(const bool cambio, estado.aplicar_declaracion(f, t));
  if (!cambio) return Error::mensaje("el estado no cambió");
  return {};
}

}  // namespace

Hecho orden_red_rotar(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto estado, red_activa(c));
  const std::uint64_t t = identidad::ahora_unix();
  const auto actual = opcion_raiz(a, c);
  const auto nueva_ruta = a.valor(proto::Opcion::NuevaRuta);
  const auto final = nueva_ruta ? ruta_utf8(*nueva_ruta) : actual;
  auto escritura = final;
  // Without a new path the old key still occupies `final`, so the new one is first written beside
  // it: "raiz.llave" gives "raiz.nueva". With a new path both names are the same and the rename at
  // the end is skipped.
  if (!nueva_ruta) escritura.replace_extension("nueva");
  TAVRO_PROBAR(const auto fuera, excluidos(a, estado));
  const auto pasan = que_pasan(estado, fuera, t);
  // Checked before any passphrase is asked for: a network without machines would have nobody to
  // move to it.
  if (pasan.empty()) return Error::mensaje("no queda ningún equipo en la red nueva", Categoria::otra);
  std::string lista = fmt::format("La red nueva tendrá {} equipo(s):\n", pasan.size());
  for (const auto* p : pasan) lista += fmt::format("  {} ({})\n", p->nombre, id_corto(p->equipo));
  lista += "Los administradores delegados no pasan: vuelve a delegar después.\n";
  consola::escribir_salida(lista);
  TAVRO_COMPROBAR(confirmar("¿Rotar la red? La vieja deja de valer para todos", a.tiene(proto::Opcion::Si)));

  consola::escribir_error("Frase de la llave raíz ACTUAL:\n");
  TAVRO_PROBAR(const Secreto vieja, abrir_llave_raiz(actual, estado, "esa no es la llave raíz de esta red"));
  if (!estado.documento()) return Error::mensaje("el estado no tiene el documento de la red", Categoria::otra);
  const auto& doc = *estado.documento();

  Secreto raiz_nueva(32);
  bytes_al_azar(raiz_nueva.bytes());
  const auto s = semilla_de(raiz_nueva);
  auto red_nueva = identidad::EstadoRed::nuevo(identidad::publica_de_semilla(s));
  proto::Red documento;
  documento.id_red.assign(red_nueva.id_red().begin(), red_nueva.id_red().end());
  // The document is a new one, with the new network's id and its own count of versions; only the
  // name, the domain and the IPv4 range are copied.
  documento.version = 1;
  documento.nombre = doc.nombre;
  documento.dominio = doc.dominio;
  // The range is carried over unchanged, as are the IPv4 addresses in the certificates issued
  // further down.
  if (doc.ipv4) {
    documento.ipv4_red = doc.ipv4->red;
    documento.ipv4_prefijo = doc.ipv4->prefijo;
  }
  TAVRO_COMPROBAR(aplicar(red_nueva,
                          identidad::firmar_declaracion(identidad::TipoDeclaracion::documento, documento.a_bytes(), s), t));
  const auto politica = politica_o_abierta(estado);
  // The policy is written again with the new id and signed with the new seed, since the old
  // signature belongs to the old root.
  TAVRO_COMPROBAR(aplicar(red_nueva,
                          identidad::firmar_declaracion(identidad::TipoDeclaracion::politica,
                                                        politica::a_documento(politica, red_nueva.id_red()).a_bytes(), s),
                          t));
  for (const auto* p : pasan) {
    // Key, name, labels, IPv4 and expiry are those of the old certificate, so rotating does not
    // extend anybody's term.
    identidad::PeticionMiembro m{p->equipo, p->nombre, p->etiquetas, p->ipv4, p->caduca};
    TAVRO_COMPROBAR(identidad::emitir_miembro(red_nueva, s, m, ahora_us()));
  }

  consola::escribir_error("Frase para la llave raíz NUEVA:\n");
  {
    TAVRO_PROBAR(const Secreto frase, llave::leer_frase(true));
    // If the command stops between this write and the final rename, the file stays at `escritura`;
    // the error text points a later attempt at that leftover.
    if (auto r = llave::cifrar_llave(escritura, raiz_nueva.bytes(), frase.bytes()); !r)
      return std::move(r).error().contexto(fmt::format("¿quedó {} de una rotación anterior? Revísalo antes de borrarlo",
                                                       texto_de_ruta(escritura)));
  }
  proto::Rotacion rotacion;
  rotacion.id_red.assign(estado.id_red().begin(), estado.id_red().end());
  // The rotation carries the complete new state, so a machine that receives it needs nothing else
  // to change networks.
  rotacion.nueva = red_nueva.a_mensaje();
  rotacion.fecha = t;
  // Signed with the old seed: the machines still trust the old root, and this signature is what
  // ties the new network to it.
  const auto firmada =
      identidad::firmar_declaracion(identidad::TipoDeclaracion::rotacion, rotacion.a_bytes(), semilla_de(vieja));
  TAVRO_COMPROBAR(cambiar_red_activa(c, [&](identidad::EstadoRed& e) -> Hecho {
    auto aplicada = e.aplicar_declaracion(firmada, identidad::ahora_unix());
    if (!aplicada) return std::move(aplicada).error().contexto("la rotación no es válida");
    if (!*aplicada) return Error::mensaje("la red ya estaba rotada").contexto("la rotación no es válida");
    return {};
  }));
  // The old key's file is replaced only once the rotation is applied; until then the old root is
  // still the valid one. If the rename fails the rotation stands, so the message gives both paths
  // for moving the file by hand.
  if (escritura != final) {
    if (auto r = windows::sistema::reemplazar(escritura, final); !r)
      return std::move(r).error().contexto(fmt::format("red rotada, pero la raíz nueva quedó en {} (muévela a {})",
                                                       texto_de_ruta(escritura), texto_de_ruta(final)));
  }
  auditoria::anotar(c.auditoria, fmt::format("red rotada: raíz nueva {} con {} equipo(s)",
                                             a_hex(red_nueva.raiz()), pasan.size()));
  consola::escribir_salida(fmt::format(
      "✓ Red rotada. Raíz nueva en {}; id nuevo {}.\n"
      "  Cada equipo en marcha se cambia en segundos; los apagados, al volver a conectar.\n"
      "  Haz un respaldo de la raíz nueva: tavro red respaldo --raiz {}\n",
      texto_de_ruta(final), a_hex(red_nueva.id_red()), texto_de_ruta(final)));
  return {};
}

}  // namespace tavro::ordenes
