// `red politica`: muestra la política de la red activa o le aplica un cambio
// y la firma de nuevo entera con la raíz (solo la raíz firma políticas).

#include <fmt/format.h>

#include "auditoria/auditoria.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/declaracion.hpp"
#include "identidad/tiempo.hpp"
#include "ordenes/cambio_de_politica.hpp"
#include "ordenes/cambio_de_red.hpp"
#include "ordenes/llave_raiz.hpp"
#include "ordenes/opciones.hpp"
#include "ordenes/politica.hpp"
#include "ordenes/red.hpp"
#include "politica/documento.hpp"

namespace tavro::ordenes {

// Shows the active network's policy when there are no arguments, and otherwise applies one change
// and signs the whole policy again. The change is parsed first, then tried on a working copy that
// is thrown away, and only after that is the root key opened. cambiar_red_activa then repeats the
// change on the state it hands over, and that second pass supplies the signed policy, the version
// and the description for the audit entry.
Hecho orden_red_politica(const proto::Argumentos& a) {
  if (a.posicionales.empty()) {
    TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
    TAVRO_PROBAR(const auto estado, red_activa(c));
    mostrar_politica(estado);
    return {};
  }
  TAVRO_PROBAR(const auto cambio, proto::CambioPolitica::analizar(a.posicionales).a_resultado());
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto estado, red_activa_para_cambiar(c));
  {
    // Toda negativa del cambio llega antes de pedir la frase.
    auto trabajo = politica_de_trabajo(estado);
    TAVRO_COMPROBAR(aplicar_cambio(trabajo, cambio, estado, identidad::ahora_unix()));
  }
  TAVRO_PROBAR(const Secreto raiz,
               abrir_llave_raiz(opcion_raiz(a, c), estado, "la política solo la firma la llave raíz de esta red"));
  std::uint64_t version = 0;
  std::string descripcion;
  TAVRO_PROBAR(const auto guardado, cambiar_red_activa(c, [&](identidad::EstadoRed& e) -> Hecho {
    const std::uint64_t t = identidad::ahora_unix();
    // Starts again from e and does not reuse the trial copy, so that a policy change saved in the
    // meantime is kept and not overwritten.
    auto trabajo = politica_de_trabajo(e);
    TAVRO_PROBAR(descripcion, aplicar_cambio(trabajo, cambio, e, t));
    // The version rises by one over the policy in e, from 7 to 8 for example, and has to be set
    // before signing because it is part of the signed bytes.
    version = trabajo.version = trabajo.version + 1;
    const auto firmado = identidad::firmar_declaracion(identidad::TipoDeclaracion::politica,
                                                       politica::a_documento(trabajo, e.id_red()).a_bytes(),
                                                       semilla_de(raiz));
    auto aplicada = e.aplicar_declaracion(firmado, t);
    if (!aplicada) return std::move(aplicada).error().contexto("la política no es válida");
    // False means the state kept the policy it had, so it is treated as a failure instead of
    // announcing a change that did not happen.
    if (!*aplicada) return Error::mensaje("el estado no cambió").contexto("la política no es válida");
    return {};
  }));
  auditoria::anotar(c.auditoria, fmt::format("política v{}: {}", version, descripcion));
  mostrar_politica(guardado);
  consola::escribir_salida(
      "Se aplica en cada equipo al recibir el estado nuevo (en este, al instante con «systemctl reload tavro»).\n");
  return {};
}

}  // namespace tavro::ordenes
