// `red emitir`: el alta a mano. Un administrador certifica un id de equipo y
// escribe el estado entero en un archivo que el equipo nuevo importa.

#include <fmt/format.h>

#include "auditoria/auditoria.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "gestion/palabras.hpp"
#include "identidad/emision.hpp"
#include "identidad/id_equipo.hpp"
#include "identidad/tiempo.hpp"
#include "llave/firmante.hpp"
#include "ordenes/ayudantes.hpp"
#include "ordenes/cambio_de_red.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/opciones.hpp"
#include "ordenes/red.hpp"
#include "ordenes/textos_de_red.hpp"
#include "proto/direcciones.hpp"
#include "proto/ipv4_de_equipo.hpp"
#include "tavro/ruta.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::ordenes {

namespace {

// Enrols a device by hand: certifies its id under a name and writes the resulting state to a file
// for that device. The order checks revocation, address and tags on a first reading of the
// network, so that it can refuse before loading the signing key, and repeats those checks inside
// cambiar_red_activa on the state about to change. The state which that call returns is the one
// encoded into the file, so the new device receives the network with its own certificate included.
std::vector<proto::EtiquetaRed> catalogo_de(const identidad::EstadoRed& estado) {
  return estado.politica() ? estado.politica()->etiquetas : std::vector<proto::EtiquetaRed>{};
}

}  // namespace

Hecho orden_red_emitir(const proto::Argumentos& a) {
  TAVRO_PROBAR(const std::string texto, una_posicional(a, "el id del equipo («tavro llave» en ese equipo)"));
  const auto equipo = identidad::analizar_id_equipo(texto);
  if (!equipo)
    return Error::mensaje("se esperan 64 dígitos hexadecimales en minúscula o 52 caracteres de base32",
                          Categoria::entrada_invalida)
        .contexto("id de equipo inválido");
  const auto nombre_opcion = a.valor(proto::Opcion::Nombre);
  if (!nombre_opcion) return Error::mensaje("falta --nombre", Categoria::entrada_invalida);
  const std::string nombre(*nombre_opcion);
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto estado, red_activa_para_cambiar(c));
  TAVRO_COMPROBAR(no_revocado(estado, *equipo));
  // Without --ipv4 it keeps its default value, and asignar_ipv4 decides from that.
  proto::Ipv4DeEquipo pedida;
  if (const auto v = a.valor(proto::Opcion::Ipv4)) {
    TAVRO_PROBAR(pedida, proto::analizar_ipv4_de_equipo(*v).a_resultado());
  }
  // A trial run whose address is discarded; the one that counts is assigned again inside the
  // callback, where other devices may have taken addresses meanwhile.
  TAVRO_COMPROBAR(asignar_ipv4(estado, *equipo, pedida, identidad::ahora_unix()));
  // When the policy has a control setting, the certificate lasts 30 days unless the option says
  // otherwise; without it, 365.
  const bool con_control = estado.politica() && estado.politica()->ajustes.control.has_value();
  TAVRO_PROBAR(const auto dias, opcion_dias(a, con_control ? 30 : 365));
  const auto nombres = opcion_etiquetas(a);
  TAVRO_COMPROBAR(etiquetas_del_catalogo(nombres, catalogo_de(estado)));
  TAVRO_PROBAR(const Secreto semilla, llave::cargar_llave_firmante(estado, ruta_firmante(a, c)));
  // A view, not a copy: semilla has to outlive the callback that signs with s.
  const std::span<const std::uint8_t, 32> s(semilla.data(), 32);

  std::optional<std::uint32_t> ipv4;
  TAVRO_PROBAR(const auto guardado, cambiar_red_activa(c, [&](identidad::EstadoRed& e) -> Hecho {
    TAVRO_COMPROBAR(no_revocado(e, *equipo));
    const std::uint64_t t = identidad::ahora_unix();
    // Written to the outer variable so that the message shows the address that went into the
    // certificate.
    TAVRO_PROBAR(ipv4, asignar_ipv4(e, *equipo, pedida, t));
    TAVRO_PROBAR(auto etiquetas, etiquetas_del_catalogo(nombres, catalogo_de(e)));
    // The expiry counts from the moment of issue, not from the start of the order: 30 days add
    // 2,592,000 seconds to t.
    identidad::PeticionMiembro p{*equipo, nombre, std::move(etiquetas), ipv4, t + dias * 86400};
    TAVRO_COMPROBAR(identidad::emitir_miembro(e, s, p, ahora_unix_us()));
    return {};
  }));
  auditoria::anotar(c.auditoria, fmt::format("alta «{}» equipo={} huella=«{}» (emitir)", nombre,
                                             identidad::id_completo(*equipo), gestion::huella_en_palabras(*equipo)));
  const auto salida = ruta_de_salida(a, nombre);
  const auto bytes = guardado.codificar();
  // The network is already saved and the entry noted by now, so an error writing this file does
  // not undo the certificate.
  TAVRO_COMPROBAR(windows::guardar_archivo(salida, bytes, true));
  std::string t = fmt::format("Certificado de «{}» emitido ({}).\n", nombre, ipv6_de(guardado, *equipo));
  if (ipv4) t += fmt::format("  IPv4: {}\n", proto::mostrar_ipv4(*ipv4));
  t += fmt::format("Copia {} a ese equipo y ejecuta allí: tavro red importar {}\n", texto_de_ruta(salida),
                   texto_de_ruta(salida));
  consola::escribir_salida(t);
  return {};
}

}  // namespace tavro::ordenes
