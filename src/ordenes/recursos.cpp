// `recursos`: los recursos de la red tal como los ve el servicio en marcha,
// con lo que sus pasarelas dicen de ellos.

#include "ordenes/recursos.hpp"

#include <fmt/format.h>

#include "api/cliente.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/red.hpp"
#include "proto/catalogo.hpp"
#include "proto/direcciones.hpp"
#include "tavro/direccion_ip.hpp"

namespace tavro::ordenes {

namespace {

// Prints the resource table from one status reply. orden_recursos loads the configuration, asks
// the running service for its state and hands the reply to texto_de_recursos, which only builds a
// string; texto_de_situacion words the gateway's report for the estado column. Tags arrive as
// identifiers and get their names from the catalogue in the same reply, so no second call is made.
std::string texto_de_situacion(const std::optional<proto::RecursoVisto>& visto) {
  // No report at all is worded apart from SinComprobar, where a report exists but holds no result.
  if (!visto) return "sin datos de la pasarela";
  using proto::EstadoRecurso;
  switch (visto->estado) {
    case EstadoRecurso::Responde: return "responde";
    case EstadoRecurso::NoResponde: return "no responde";
    case EstadoRecurso::SinRuta: return "la pasarela no tiene ruta a él";
    case EstadoRecurso::SinIpv4: return "la pasarela no tiene IPv4 de Tavro";
    case EstadoRecurso::NoPuedeSerlo: return "la pasarela no puede serlo (solo Linux)";
    case EstadoRecurso::SinComprobar: break;
  }
  return "sin comprobar";  // también un número sin nombre
}

}  // namespace

std::string texto_de_recursos(const proto::RespuestaApi& r) {
  if (r.recursos.empty()) return "No hay recursos en la red («tavro red recurso NOMBRE IPV4 --via EQUIPO» declara uno).\n";
  std::string t = fmt::format("{:<16} {:<15} {:<15} {:<16} {:<34} etiquetas\n", "nombre", "IPv4 Tavro",
                              "dirección real", "vía", "estado");
  for (const auto& rec : r.recursos) {
    // The widths repeat those of the header and must change together. They are minimums: the 39
    // characters of «la pasarela no puede serlo (solo Linux)» overflow the 34 of estado and push
    // the tags to the right.
    t += fmt::format("{:<16} {:<15} {:<15} {:<16} {:<34} {}\n", rec.nombre, rec.ipv4, rec.direccion,
                     rec.pasarela_nombre, texto_de_situacion(rec.visto),
                     unir(proto::nombres_de_etiquetas(rec.etiquetas, r.catalogo), ","));
    if (rec.visto) {
      std::vector<std::string> ipv6;
      for (const auto& ip : proto::solo_ipv6(rec.visto->ipv6)) ipv6.push_back(DireccionIp::v6(ip).texto());
      if (!ipv6.empty())
        t += fmt::format("{:<16} también tiene IPv6 ({}); Tavro llega a él solo vía IPv4\n", "", unir(ipv6, ", "));
    }
  }
  t += "\nSe llega a los recursos vía IPv4: solo desde los equipos con IPv4 de Tavro.\n";
  // Devices without IPv4 are named at the end because the table lists resources, not who can reach
  // them.
  std::vector<std::string> sin_ipv4;
  for (const auto& e : r.equipos)
    if (e.ipv4.empty()) sin_ipv4.push_back(e.nombre);
  if (!sin_ipv4.empty()) t += fmt::format("Sin IPv4 (no llegan a ellos): {}.\n", unir(sin_ipv4, ", "));
  return t;
}

Hecho orden_recursos(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto respuesta, api::llamar(c.api, api::peticion_de_estado()));
  consola::escribir_salida(texto_de_recursos(respuesta));
  return {};
}

}  // namespace tavro::ordenes
