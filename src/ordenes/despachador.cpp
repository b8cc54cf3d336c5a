#include "ordenes/despachador.hpp"

#include "configuracion/version.hpp"
#include "consola/salida.hpp"
#include "ordenes/ayuda.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/diarios.hpp"
#include "ordenes/equipo.hpp"
#include "ordenes/estado.hpp"
#include "ordenes/instalador.hpp"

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
    // Las órdenes que cambian la red, las invitaciones y el proceso de red
    // llegan en otras versiones: fallan sin tocar nada.
    case C::Unirse:
    case C::Salir:
    case C::Redes:
    case C::Cambiar:
    case C::Invitar:
    case C::Revocar:
    case C::AdminRenombrar:
    case C::AdminEtiquetas:
    case C::AdminIpv4:
    case C::AdminAdmins:
    case C::RedCrear:
    case C::RedEmitir:
    case C::AdminDelegar:
    case C::AdminLlave:
    case C::RedImportar:
    case C::RedExportar:
    case C::RedInfo:
    case C::RedPolitica:
    case C::RedDominio:
    case C::RedRotar:
    case C::RedRespaldo:
    case C::RedRestaurar:
    case C::RedRecurso:
    case C::Recursos:
    case C::RedInterna:
      return no_disponible(a.comando);
  }
  return no_disponible(a.comando);
}

}  // namespace tavro::ordenes
