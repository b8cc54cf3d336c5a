/*
 * Sends a parsed command line to the function that carries it out, chosen by the index of its
 * command. The arguments are passed on whole, so checking words and options is left to each body.
 * What the body returns is returned unchanged as the result of the order.
 */
#include "ordenes/despachador.hpp"

#include "configuracion/version.hpp"
#include "consola/salida.hpp"
#include "ordenes/administracion.hpp"
#include "ordenes/ayuda.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/diarios.hpp"
#include "ordenes/equipo.hpp"
#include "ordenes/estado.hpp"
#include "ordenes/instalador.hpp"
#include "ordenes/invitacion.hpp"
#include "ordenes/membresia.hpp"
#include "ordenes/red.hpp"
#include "ordenes/red_interna.hpp"

namespace tavro::ordenes {

Hecho ejecutar_orden(const proto::Argumentos& a) {
  using C = proto::Comando;
  switch (a.comando.indice()) {
    case C::Estado: return orden_estado(a);
    case C::Equipos: return orden_equipos(a);
    case C::Ping: return orden_ping(a);
    // `version` y `ayuda` no miran las palabras ni la configuración.
    case C::Version: consola::escribir_salida(linea_de_version()); return {};
    case C::Ayuda: consola::escribir_salida(texto_de_ayuda()); return {};
    case C::Llave: return orden_llave(a);
    case C::Arrancar: return orden_arrancar(a);
    case C::Auditoria: return orden_auditoria(a);
    case C::Registro: return orden_registro(a);
    case C::Instalador: return orden_instalador(a);
    case C::Salir: return orden_salir(a);
    case C::Redes: return orden_redes(a);
    case C::Cambiar: return orden_cambiar(a);
    case C::Revocar: return orden_revocar(a);
    // Three commands share one body, which receives the full arguments and can tell from the
    // command in them which one was typed.
    case C::AdminRenombrar:
    case C::AdminEtiquetas:
    case C::AdminIpv4: return orden_admin_equipo(a);
    case C::AdminAdmins: return orden_admin_admins(a);
    case C::RedCrear: return orden_red_crear(a);
    case C::RedEmitir: return orden_red_emitir(a);
    case C::AdminDelegar: return orden_admin_delegar(a);
    case C::AdminLlave: return orden_admin_llave(a);
    case C::RedImportar: return orden_red_importar(a);
    case C::RedExportar: return orden_red_exportar(a);
    case C::RedInfo: return orden_red_info(a);
    case C::RedPolitica: return orden_red_politica(a);
    case C::RedDominio: return orden_red_dominio(a);
    case C::RedRotar: return orden_red_rotar(a);
    case C::RedRespaldo: return orden_red_respaldo(a);
    case C::RedRestaurar: return orden_red_restaurar(a);
    case C::RedRecurso: return orden_red_recurso(a);
    case C::Recursos: return orden_recursos(a);
    // These two orders do not return their result directly: what they return is handed to
    // correr_en_runtime, which gives back the Hecho that the other cases produce themselves.
    case C::Unirse: return correr_en_runtime(orden_unirse(a));
    case C::Invitar: return correr_en_runtime(orden_invitar(a));
    // This body takes no arguments, so nothing else typed on the line reaches it.
    case C::RedInterna: return orden_red_interna();
  }
  // The switch has no default: an index without a case falls out of it and ends here with an
  // error, not with a silent success.
  return no_disponible(a.comando);
}

}  // namespace tavro::ordenes
