// `red crear`: una red nueva con este equipo como raíz. Se escribe primero la
// llave raíz cifrada y después la carpeta de la red con su estado, la llave
// del equipo y la marca de red activa.

#include <fmt/format.h>

#include "auditoria/auditoria.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/declaracion.hpp"
#include "identidad/emision.hpp"
#include "identidad/firma.hpp"
#include "identidad/tiempo.hpp"
#include "llave/archivos.hpp"
#include "llave/frase.hpp"
#include "ordenes/activar_servicio.hpp"
#include "ordenes/ayudantes.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/llave_raiz.hpp"
#include "ordenes/opciones.hpp"
#include "ordenes/politica.hpp"
#include "ordenes/red.hpp"
#include "ordenes/textos_de_red.hpp"
#include "politica/documento.hpp"
#include "proto/direcciones.hpp"
#include "proto/nombres.hpp"
#include "redes/alcance.hpp"
#include "redes/carpeta.hpp"
#include "redes/guardar_red.hpp"
#include "windows/sistema/rutas.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/hex.hpp"
#include "tavro/ruta.hpp"

namespace tavro::ordenes {

namespace {

// Creates a network whose root key is born on this device. orden_red_crear checks names, folder,
// range, days and device key first, then writes the encrypted root key, and with it signs three
// things into a state held in memory: the network document, the first policy and this device's own
// certificate. That state reaches the disk in a single guardar_red once all three have been
// accepted, and starting the service comes last. rango_ipv4 picks the network's IPv4 range and
// aplicar puts a signed declaration into the state.
constexpr int INTENTOS_DE_RANGO = 200;

// Un /24 de 100.64.0.0/10 al azar que no pisa ninguna red local del equipo.
Resultado<std::optional<RangoDeRed>> rango_ipv4(const proto::Argumentos& a, const Configuracion& c) {
  // The option has three outcomes: «no» gives an empty optional, meaning a network without IPv4;
  // another value must parse as a range or the order fails; without the option the loop below
  // looks for one.
  if (const auto v = a.valor(proto::Opcion::Ipv4)) {
    if (*v == "no") return std::optional<RangoDeRed>();
    TAVRO_PROBAR(const auto rango, opcion_rango_ipv4(*v));
    return std::optional<RangoDeRed>(rango);
  }
  // Each turn draws a new candidate, and the attempts are bounded so that a device whose routes
  // cover the whole block gets an error instead of a loop without end.
  for (int i = 0; i < INTENTOS_DE_RANGO; ++i) {
    std::uint8_t b[2];
    bytes_al_azar(b);
    const std::uint32_t red = (std::uint32_t{100} << 24) | (std::uint32_t{64u + b[0] % 64u} << 16) |
                              (std::uint32_t{b[1]} << 8);
    // The range is free when no route of the device is returned for it; c.interfaz is passed along
    // with the query.
    if (sistema::rutas_ipv4_del_equipo(red, 24, c.interfaz).empty()) return std::optional<RangoDeRed>(RangoDeRed{red, 24});
  }
  return Error::mensaje("no se encontró un rango IPv4 libre; indica uno con --ipv4 o usa --ipv4 no", Categoria::otra);
}

// Turns «accepted but nothing changed» into an error: in a state just created, each declaration
// has to add something, so false here means the network would be left incomplete.
Hecho aplicar(identidad::EstadoRed& estado, const proto::Firmado& f, std::uint64_t t) {
  TAVRO_PROBAR(const bool cambio, estado.aplicar_declaracion(f, t));
  if (!cambio) return Error::mensaje("el estado no cambió");
  return {};
}

}  // namespace

Hecho orden_red_crear(const proto::Argumentos& a) {
  TAVRO_PROBAR(const std::string nombre, una_posicional(a, "el nombre de la red"));
  if (!proto::nombre_valido(nombre, 63))
    return Error::mensaje("nombre de red inválido: usa a-z, 0-9 y guiones", Categoria::entrada_invalida);
  const std::string dominio(a.valor(proto::Opcion::Dominio).value_or("internal"));
  if (!proto::dominio_valido(dominio)) return Error::mensaje(std::string(DOMINIO_INVALIDO), Categoria::entrada_invalida);
  TAVRO_PROBAR(auto c, Configuracion::cargar(a));
  TAVRO_COMPROBAR(redes::comprobar_red_gestionada(c));
  // This comes before c.llave is read and before guardar_red receives c, so that both work with
  // the folder chosen for this name.
  TAVRO_COMPROBAR(redes::elegir_carpeta(c, nombre));
  const std::string equipo = a.valor(proto::Opcion::Equipo) ? std::string(*a.valor(proto::Opcion::Equipo))
                                                            : nombre_por_omision(nombre_del_ordenador());
  // Antes de escribir la llave raíz: después ya no habría vuelta atrás.
  if (!proto::nombre_valido(equipo, 63))
    return Error::mensaje("nombre inválido: usa a-z, 0-9 y guiones", Categoria::entrada_invalida);
  // Range, days and device key are settled before the phrase is asked for, so a bad option ends
  // the order with no root key written.
  TAVRO_PROBAR(const auto rango, rango_ipv4(a, c));
  TAVRO_PROBAR(const auto dias, opcion_dias(a, 365));
  TAVRO_PROBAR(const auto llave_equipo, llave::llave_de_equipo(c.llave));
  const auto propia = publica_de(llave_equipo.semilla);

  const auto ruta_raiz = opcion_raiz(a, c);
  consola::escribir_error(fmt::format("La llave de la red se guardará cifrada en {}.\n", texto_de_ruta(ruta_raiz)));
  // raiz lives outside the block because its bytes are still needed to sign; the phrase is needed
  // only to encrypt, so it is destroyed when the block closes.
  Secreto raiz(32);
  {
    TAVRO_PROBAR(const Secreto frase, llave::leer_frase(true));
    bytes_al_azar(raiz.bytes());
    TAVRO_COMPROBAR(llave::cifrar_llave(ruta_raiz, raiz.bytes(), frase.bytes()));
  }
  const auto s = semilla_de(raiz);
  // The network's identity comes from the root's public key, and the document and the policy below
  // both carry the id_red of this state.
  auto estado = identidad::EstadoRed::nuevo(identidad::publica_de_semilla(s));
  const std::uint64_t t = identidad::ahora_unix();

  proto::Red documento;
  documento.id_red.assign(estado.id_red().begin(), estado.id_red().end());
  documento.version = 1;
  documento.nombre = nombre;
  documento.dominio = dominio;
  // Without a range the two IPv4 fields are left untouched, and the summary further down says «sin
  // IPv4».
  if (rango) {
    documento.ipv4_red = rango->red;
    documento.ipv4_prefijo = rango->prefijo;
  }
  TAVRO_COMPROBAR(aplicar(estado, identidad::firmar_declaracion(identidad::TipoDeclaracion::documento,
                                                                documento.a_bytes(), s), t));
  identidad::PoliticaRed politica;
  politica.version = 1;
  politica.reglas = regla_inicial();
  politica.etiquetas = catalogo_por_omision();
  TAVRO_COMPROBAR(aplicar(estado, identidad::firmar_declaracion(identidad::TipoDeclaracion::politica,
                                                                politica::a_documento(politica, estado.id_red()).a_bytes(),
                                                                s), t));
  identidad::PeticionMiembro yo;
  yo.equipo = propia;
  yo.nombre = equipo;
  // Seconds since the epoch: with the default 365 days, t + 31,536,000. The same t was used to
  // apply the document and the policy.
  yo.caduca = t + dias * 86400;
  TAVRO_COMPROBAR(identidad::emitir_miembro(estado, s, yo, ahora_unix_us()));
  TAVRO_COMPROBAR(redes::guardar_red(c, estado));

  const std::string id = a_hex(estado.id_red());
  auditoria::anotar(c.auditoria, fmt::format("red creada «{}» id={}", nombre, id));
  std::string texto = fmt::format("Red «{}» creada.\n", nombre);
  texto += fmt::format("  id de la red:  {}\n", id);
  texto += fmt::format("  IPv6:          {}/48\n", prefijo_de_red(estado));
  if (rango)
    texto += fmt::format("  IPv4:          {}/{} (solo para los equipos a los que se la des)\n",
                         proto::mostrar_ipv4(rango->red), rango->prefijo);
  else
    texto += "  IPv4:          sin IPv4\n";
  texto += fmt::format("  este equipo:   {}.{} ({})\n", equipo, dominio, ipv6_de(estado, propia));
  texto += fmt::format("  dominio:       {} (para cambiarlo: «tavro red dominio NOMBRE.internal» o «….home.arpa»)\n",
                       dominio);
  texto += fmt::format("Guarda una copia de {} y su frase: sin ellas no se pueden unir equipos.\n",
                       texto_de_ruta(ruta_raiz));
  consola::escribir_salida(texto);
  // Goes after saving, since the service has nothing to start with until the network's folder
  // exists.
  activar_servicio(c.archivo_por_omision);
  return {};
}

}  // namespace tavro::ordenes
