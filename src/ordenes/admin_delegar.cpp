// `admin delegar`: la raíz certifica la llave de un administrador con su
// alcance de etiquetas y sus acciones.

#include <fmt/format.h>

#include <algorithm>

#include "auditoria/auditoria.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/declaracion.hpp"
#include "identidad/id_equipo.hpp"
#include "identidad/tiempo.hpp"
#include "ordenes/administracion.hpp"
#include "ordenes/ayudantes.hpp"
#include "ordenes/cambio_de_red.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/llave_raiz.hpp"
#include "ordenes/opciones.hpp"
#include "proto/catalogo.hpp"

namespace tavro::ordenes {

namespace {

std::vector<proto::EtiquetaRed> catalogo_de(const identidad::EstadoRed& estado) {
  return estado.politica() ? estado.politica()->etiquetas : std::vector<proto::EtiquetaRed>{};
}

}  // namespace

// Arguments, revocation and labels are checked before the root key is opened, so a mistake there
// shows up early. The certificate itself is built, signed and applied inside cambiar_red_activa,
// on the state that function supplies.
Hecho orden_admin_delegar(const proto::Argumentos& a) {
  TAVRO_PROBAR(const std::string texto, una_posicional(a, "la llave pública del administrador («tavro red llave-admin»)"));
  const auto llave = identidad::analizar_id_equipo(texto);
  if (!llave)
    return Error::mensaje("se esperan 64 dígitos hexadecimales en minúscula o 52 caracteres de base32",
                          Categoria::entrada_invalida)
        .contexto("llave inválida");
  const auto nombre = a.valor(proto::Opcion::Nombre);
  if (!nombre) return Error::mensaje("falta --nombre", Categoria::entrada_invalida);
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto estado, red_activa_para_cambiar(c));
  // La delegación de una llave revocada se guardaría sin valer nunca: decir
  // que es administrador sería mentir.
  if (estado.revocados().count(*llave))
    return Error::mensaje("esa llave está revocada en esta red: no puede ser administrador", Categoria::otra);
  const auto nombres = opcion_etiquetas(a);
  // Only the check matters here; the label numbers are worked out again inside the change, against
  // the catalogue of that moment.
  TAVRO_COMPROBAR(etiquetas_del_catalogo(nombres, catalogo_de(estado)));
  // Without an explicit choice, the administrator may only manage members.
  static constexpr std::int32_t SOLO_MIEMBROS[] = {identidad::ACCION_MIEMBROS};
  TAVRO_PROBAR(auto acciones, opcion_acciones(a, SOLO_MIEMBROS));
  // Sorting first is what lets unique drop every repeat, since it compares neighbours only: {3, 1,
  // 3} becomes {1, 3}.
  std::sort(acciones.begin(), acciones.end());
  acciones.erase(std::unique(acciones.begin(), acciones.end()), acciones.end());
  TAVRO_PROBAR(const auto dias, opcion_dias(a, 30));

  TAVRO_PROBAR(const Secreto raiz, abrir_llave_raiz(opcion_raiz(a, c), estado, "esa no es la llave raíz de esta red"));
  // Both are filled inside the change and read after it, so the messages name the labels that were
  // really signed.
  std::vector<std::uint32_t> etiquetas;
  std::vector<proto::EtiquetaRed> catalogo;
  TAVRO_COMPROBAR(cambiar_red_activa(c, [&](identidad::EstadoRed& e) -> Hecho {
    // Asked again because the key may have been revoked since the first check, for instance while
    // the root key was being opened.
    if (e.revocados().count(*llave))
      return Error::mensaje("esa llave está revocada en esta red: no puede ser administrador", Categoria::otra);
    catalogo = catalogo_de(e);
    TAVRO_PROBAR(etiquetas, etiquetas_del_catalogo(nombres, catalogo));
    const std::uint64_t t = identidad::ahora_unix();
    proto::Admin cuerpo;
    cuerpo.id_red.assign(e.id_red().begin(), e.id_red().end());
    cuerpo.llave.assign(llave->begin(), llave->end());
    cuerpo.nombre = std::string(*nombre);
    cuerpo.etiquetas = etiquetas;
    cuerpo.emitido = t;
    // Days become seconds: the default of 30 adds 2592000 to the issue time.
    cuerpo.caduca = t + dias * 86400;
    // The serial comes from the clock in microseconds, finer than the seconds used for the dates.
    cuerpo.serie = ahora_unix_us();
    cuerpo.acciones = acciones;
    const auto firmado =
        identidad::firmar_declaracion(identidad::TipoDeclaracion::admin, cuerpo.a_bytes(), semilla_de(raiz));
    auto aplicada = e.aplicar_declaracion(firmado, t);
    if (!aplicada) return std::move(aplicada).error().contexto("el certificado no es válido");
    // A declaration accepted without changing the state is also an error; otherwise the command
    // would announce an administrator that was not recorded.
    if (!*aplicada) return Error::mensaje("el estado no cambió").contexto("el certificado no es válido");
    return {};
  }));
  const auto nombres_de_tags = proto::nombres_de_etiquetas(etiquetas, catalogo);
  std::vector<std::string> nombres_acciones;
  // Each action is named through a span of one element, so the audit line can join the names with
  // plain commas.
  for (const auto ac : acciones) nombres_acciones.push_back(nombres_de_acciones(std::span(&ac, 1)));
  // Reached only once the change has succeeded, so failed attempts leave no line here.
  auditoria::anotar(c.auditoria,
                    fmt::format("administrador «{}» llave={} etiquetas={} acciones={}", *nombre,
                                identidad::id_completo(*llave), unir(nombres_de_tags, ","), unir(nombres_acciones, ",")));
  // With no labels the scope is the whole network, and the message says so instead of showing an
  // empty list.
  const std::string para =
      etiquetas.empty() ? "toda la red" : fmt::format("las etiquetas {}", unir(nombres_de_tags, ", "));
  consola::escribir_salida(
      fmt::format("«{}» es administrador para {} (puede: {})\n", *nombre, para, nombres_de_acciones(acciones)));
  return {};
}

}  // namespace tavro::ordenes
