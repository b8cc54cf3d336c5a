// `red info`: el resumen de la red activa tal como está en su archivo de
// estado (no pregunta al servicio).

#include <fmt/format.h>

#include <algorithm>

#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "identidad/tiempo.hpp"
#include "llave/archivos.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/info.hpp"
#include "ordenes/politica.hpp"
#include "ordenes/red.hpp"
#include "ordenes/textos_de_red.hpp"
#include "proto/catalogo.hpp"
#include "proto/direcciones.hpp"
#include "tavro/hex.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::ordenes {

namespace {

// Summarises the active network from its stored state. orden_red_info reads the state and, if it
// can, the device's public key; texto_de_info builds the whole text from these and a single
// instant t, so that validity, days left and the name and IPv4 tables all refer to the same
// moment. It goes from the document to delegated admins, devices, revocations and policy, and
// copes with a state that still lacks its document or policy.
std::string unir_con_comas(const std::vector<std::string>& partes) {
  std::string r;
  for (const auto& p : partes) r += (r.empty() ? "" : ",") + p;
  return r;
}

// Whole days, rounded down: 90,000 seconds left give 1 and 86,399 give 0. The comparison comes
// first because the subtraction is unsigned and a past date would give a huge number.
std::uint64_t dias_hasta(std::uint64_t caduca, std::uint64_t t) { return caduca > t ? (caduca - t) / 86400 : 0; }

// Sorts pointers, so no certificate is copied. Being stable, it leaves those with the same name in
// the order in which the state lists them.
template <class T>
void por_nombre(std::vector<const T*>& v) {
  std::stable_sort(v.begin(), v.end(), [](const T* a, const T* b) { return a->nombre < b->nombre; });
}

}  // namespace

std::string texto_de_info(const identidad::EstadoRed& estado, const std::optional<identidad::Bytes32>& propia,
                          std::uint64_t t) {
  std::string r;
  if (const auto& doc = estado.documento()) {
    r += fmt::format("Red «{}» (versión {}), dominio «{}»\n", doc->nombre, doc->version, doc->dominio);
    if (doc->ipv4) r += fmt::format("  IPv4:  {}/{}\n", proto::mostrar_ipv4(doc->ipv4->red), doc->ipv4->prefijo);
    else r += "  IPv4:  sin IPv4\n";
  } else {
    r += "Red sin documento (falta el de la raíz)\n";
  }
  r += fmt::format("  IPv6:  {}/48\n", prefijo_de_red(estado));
  r += fmt::format("  id:    {}\n", a_hex(estado.id_red()));
  r += fmt::format("  raíz:  {}\n", a_hex(estado.raiz()));

  // Stays empty when there is no policy, and the tags are then looked up in an empty catalogue.
  std::vector<proto::EtiquetaRed> catalogo;
  if (estado.politica()) catalogo = estado.politica()->etiquetas;
  std::vector<const identidad::CertificadoAdmin*> admins;
  // Taken by reference so that &a points to the certificate kept in the state and not to a copy
  // that dies with each turn.
  for (const auto& [_, a] : estado.admins()) admins.push_back(&a);
  por_nombre(admins);
  if (!admins.empty()) r += "\nAdministradores delegados:\n";
  // Expired or revoked admins are listed too, marked NO VIGENTE, whereas the device list below
  // leaves out those without a valid certificate.
  for (const auto* a : admins)
    r += fmt::format("  {:<16} etiquetas: {:<20} {}\n", a->nombre,
                     unir_con_comas(proto::nombres_de_etiquetas(a->etiquetas, catalogo)),
                     estado.admin_vigente(a->llave, t) ? fmt::format("caduca en {} días", dias_hasta(a->caduca, t))
                                                       : "NO VIGENTE");

  const auto nombres = estado.tabla_nombres(t);
  const auto ipv4 = estado.tabla_ipv4(t);
  std::vector<const identidad::CertificadoMiembro*> equipos;
  for (const auto& [llave, _] : estado.miembros())
    if (const auto* c = estado.miembro_vigente(llave, t)) equipos.push_back(c);
  por_nombre(equipos);
  r += "\nEquipos:\n";
  for (const auto* c : equipos) {
    const auto dueno = nombres.find(c->nombre);
    // Two valid certificates can carry the same name, but the table gives it to one device. The
    // others appear in brackets: if two are called «portatil» and the table points to the first,
    // the second is shown as «(portatil)».
    const bool perdio = dueno == nombres.end() || dueno->second->equipo != c->equipo;
    const auto ip = ipv4.find(c->equipo);
    std::string emisor;
    // The issuer is the root or one of the admins in the state; if it is neither, the field is
    // left blank.
    if (c->emisor == estado.raiz()) emisor = "raíz";
    else if (const auto a = estado.admins().find(c->emisor); a != estado.admins().end()) emisor = a->second.nombre;
    r += fmt::format("{} {:<16} {:<40} {:<15} {:<15} caduca en {:>3} días  emisor: {}\n",
                     propia && *propia == c->equipo ? "*" : " ", perdio ? "(" + c->nombre + ")" : c->nombre,
                     ipv6_de(estado, c->equipo), ip == ipv4.end() ? "-" : proto::mostrar_ipv4(ip->second),
                     unir_con_comas(proto::nombres_de_etiquetas(c->etiquetas, catalogo)), dias_hasta(c->caduca, t),
                     emisor);
  }
  // Needed because a device without a valid certificate is missing from the list above, where no
  // asterisk would point it out.
  if (propia && !estado.miembro_vigente(*propia, t))
    r += fmt::format("\nEste equipo ({}) no tiene un certificado vigente.\n", id_corto(*propia));
  if (!estado.revocados().empty())
    r += fmt::format("\nRevocados para siempre: {} (equipos o admins)\n", estado.revocados().size());
  if (estado.rotada()) r += "\nESTA RED ROTÓ: el servicio se cambia a la red nueva al arrancar.\n";
  r += "\n" + texto_de_politica(estado, t);
  return r;
}

Hecho orden_red_info(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto estado, red_activa(c));
  std::optional<identidad::Bytes32> propia;
  // Failing to read the key does not stop the summary: propia stays empty, no line gets the
  // asterisk and the notice about this device is omitted.
  if (auto llave = llave::llave_de_equipo(c.llave))
    propia = identidad::publica_de_semilla(std::span<const std::uint8_t, 32>(llave->semilla.data(), 32));
  consola::escribir_salida(texto_de_info(estado, propia, identidad::ahora_unix()));
  return {};
}

}  // namespace tavro::ordenes
