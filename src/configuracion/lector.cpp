// El lector del archivo de configuración: líneas «clave = valor» con
// comentarios tras «#». Nada de aquí toca el sistema: el texto llega leído.

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "configuracion/claves.hpp"
#include "configuracion/configuracion.hpp"
#include "configuracion/pista.hpp"
#include "proto/numero.hpp"
#include "tavro/textos_fijos.hpp"
#include "tavro/unicode.hpp"

namespace tavro {

namespace {

constexpr std::uint16_t MTU_MINIMA = 1280;
constexpr std::uint16_t MTU_MAXIMA = 9000;

Error motivo_de_numero(proto::FalloNumero fallo) {
  return Error::mensaje(std::string(proto::texto_de_fallo(fallo)), Categoria::entrada_invalida);
}

// Passing 0xFFFF as the limit is what lets the cast below keep the whole value. Narrower limits,
// such as the MTU's, are not applied here.
Resultado<std::uint16_t> numero_de_16_bits(std::string_view valor, std::string_view contexto) {
  const auto n = proto::leer_decimal(valor, 0xFFFF);
  if (!n.ok()) return motivo_de_numero(*n.fallo).contexto(std::string(contexto));
  return static_cast<std::uint16_t>(n.valor);
}

// Accepts 1 to 15 ASCII letters, digits, hyphens or underscores. Sizes are in bytes, and 15 is
// what a Linux interface name can hold beside its terminating null.
bool interfaz_valida(std::string_view nombre) {
  if (nombre.empty() || nombre.size() > 15) return false;
  for (char c : nombre) {
    const bool vale = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_';
    if (!vale) return false;
  }
  return true;
}

// The match is exact, so "Si" or "no." is an error. The accented form is compared by its UTF-8
// bytes.
Resultado<bool> si_o_no(std::string_view valor) {
  if (valor == "si" || valor == "sí") return true;
  if (valor == "no") return false;
  return Error::mensaje("se esperaba «si» o «no»", Categoria::entrada_invalida);
}

// The words for yes and no are tested first; anything else is taken as a list of URLs, and one bad
// URL rejects the whole value. An empty value has no words to check, so it gives propios with an
// empty list, not the default relay.
Resultado<ModoRelay> leer_relay(std::string_view valor) {
  if (valor == "si" || valor == "sí") return ModoRelay::predeterminado();
  if (valor == "no") return ModoRelay::ninguno();
  std::vector<std::string> urls;
  for (const auto palabra : unicode::palabras(valor)) {
    std::string url(palabra);
    auto comprobada = comprobar_url_relay(url);
    if (!comprobada.ok()) return std::move(comprobada).error().contexto("URL de relay inválida: " + url);
    urls.push_back(std::move(url));
  }
  return ModoRelay::propios(std::move(urls));
}

// Addresses are gathered in a local list and reach c.pista only once the whole line has been
// accepted, so a bad line leaves no half-filled entry and no id without addresses.
Hecho leer_pista(std::string_view valor, Configuracion& c) {
  const auto palabras = unicode::palabras(valor);
  if (palabras.empty()) return Error::mensaje("falta el id del equipo", Categoria::entrada_invalida);
  auto id = leer_id_de_equipo(palabras[0]);
  if (!id.ok()) return std::move(id).error().contexto("id de equipo inválido");
  std::vector<DireccionSocket> direcciones;
  for (std::size_t i = 1; i < palabras.size(); ++i) {
    auto d = leer_direccion_socket(palabras[i]);
    if (!d.ok()) return std::move(d).error().contexto(fmt::format("«{}» no es IP:puerto", palabras[i]));
    direcciones.push_back(*d);
  }
  if (direcciones.empty()) return Error::mensaje("falta al menos una IP:puerto", Categoria::entrada_invalida);
  // Creates the entry the first time an id appears. Later lines with the same id append to it, and
  // repeated addresses are kept.
  auto& lista = c.pista[*id];
  lista.insert(lista.end(), direcciones.begin(), direcciones.end());
  return {};
}

Resultado<std::vector<proto::ServicioRegla>> leer_politica_local(std::string_view valor) {
  std::vector<proto::ServicioRegla> servicios;
  // Se parte en cada coma antes de leer ningún servicio: un servicio de esta
  // clave lleva un solo puerto o un solo rango.
  while (true) {
    // For "a, b" the first comma is at 3-2=1: the piece is "a", two bytes are dropped, and " b" is
    // trimmed to "b". With no comma left, substr takes the rest and the loop ends after that
    // piece.
    const auto coma = valor.find(',');
    const auto trozo = unicode::recortar(valor.substr(0, coma));
    // Blank pieces are skipped, so "a,,b" gives two services and an empty value gives an empty
    // list.
    if (!trozo.empty()) {
      TAVRO_PROBAR(auto servicio, proto::ServicioRegla::analizar(trozo));
      servicios.push_back(std::move(servicio));
    }
    if (coma == std::string_view::npos) break;
    valor.remove_prefix(coma + 1);
  }
  return servicios;
}

// Lo que se dio en el archivo, para las reglas del final.
struct Dadas {
  bool directorio = false;
  bool auditoria = false;
  bool registro = false;
};

// Writes straight into c, so when a key is repeated the last line wins, except for pista, which
// accumulates. An error leaves the earlier lines applied.
Hecho aplicar_valor(ClaveConfig clave, std::string_view valor, Configuracion& c, Dadas& dadas) {
  switch (clave) {
    case ClaveConfig::directorio:
      c.directorio = ruta_utf8(valor);
      // The flag records that the file gave this path, since the path itself cannot tell a given
      // value from a default. The rules after the last line depend on it.
      dadas.directorio = true;
      return {};
    case ClaveConfig::auditoria:
      c.auditoria = ruta_utf8(valor);
      dadas.auditoria = true;
      return {};
    case ClaveConfig::registro:
      c.registro = ruta_utf8(valor);
      dadas.registro = true;
      return {};
    case ClaveConfig::hosts:
      // The bare word "no" removes the hosts path, replacing the default one; any other value is a
      // path.
      if (valor == "no") c.hosts.reset();
      else c.hosts = ruta_utf8(valor);
      return {};
    case ClaveConfig::api:
      c.api = std::string(valor);
      return {};
    case ClaveConfig::control_llave:
      c.control_llave = ruta_utf8(valor);
      return {};
    case ClaveConfig::interfaz:
      if (!interfaz_valida(valor)) return Error::mensaje("nombre de interfaz inválido", Categoria::entrada_invalida);
      c.interfaz = std::string(valor);
      return {};
    case ClaveConfig::mtu: {
      // Only the 16-bit limit applies here. The MTU range is checked after the last line, so an
      // out-of-range value followed by a good one is accepted.
      TAVRO_PROBAR(c.mtu, numero_de_16_bits(valor, "número inválido"));
      return {};
    }
    case ClaveConfig::puerto: {
      TAVRO_PROBAR(c.puerto, numero_de_16_bits(valor, "puerto inválido"));
      return {};
    }
    case ClaveConfig::relay: {
      TAVRO_PROBAR(c.relay, leer_relay(valor));
      return {};
    }
    case ClaveConfig::descubrimiento: {
      TAVRO_PROBAR(c.descubrimiento, si_o_no(valor));
      return {};
    }
    case ClaveConfig::pista:
      return leer_pista(valor, c);
    case ClaveConfig::politica_local: {
      TAVRO_PROBAR(auto servicios, leer_politica_local(valor));
      // The optional becomes set even when the list is empty, which keeps an empty policy distinct
      // from one that was not given.
      c.politica_local = std::move(servicios);
      return {};
    }
  }
  // Reached only if clave holds a value outside the enumerators.
  return {};
}

Error error_de_linea(const ErrorLinea& e) { return Error::mensaje(e.texto(), Categoria::entrada_invalida); }

}  // namespace

std::string ErrorLinea::texto() const {
  if (tipo == Tipo::sin_igual) return fmt::format("línea {}: se esperaba «clave = valor»", linea);
  return fmt::format("línea {}: «{}»: clave desconocida", linea, clave);
}

// Changes c as it goes, so after a failure it may hold part of the file. Stops at the first bad
// line, whose number, counted from 1, goes into the error.
Hecho aplicar_texto_de_configuracion(Configuracion& c, std::string_view texto) {
  // La marca de orden de bytes que los editores de Windows ponen delante de
  // un archivo guardado «en UTF-8». Solo la del principio, y una vez: es marca
  // del archivo, no de la línea. Otra en cualquier sitio es parte del texto, y
  // una clave que la lleve sigue siendo desconocida.
  if (texto.starts_with(textos::MARCA_UTF8)) texto.remove_prefix(textos::MARCA_UTF8.size());
  Dadas dadas;
  std::size_t numero = 0;
  std::size_t inicio = 0;
  while (true) {
    // With "a\nb", salto is 1, the first line is "a" and inicio moves to 2. The search then finds
    // nothing, so "b" is handled as the last line before the loop ends.
    const auto salto = texto.find('\n', inicio);
    std::string_view linea =
        texto.substr(inicio, salto == std::string_view::npos ? std::string_view::npos : salto - inicio);
    ++numero;
    // Removes a single "\r", and only as part of a "\r\n" ending; one that closes an unterminated
    // last line is not taken as a line ending.
    if (salto != std::string_view::npos && linea.ends_with('\r')) linea.remove_suffix(1);
    // Un «#» corta la línea aunque esté dentro de un valor.
    linea = unicode::recortar(linea.substr(0, linea.find('#')));
    if (!linea.empty()) {
      // Splits at the first "=", so "api = a=b" gives the value "a=b".
      const auto igual = linea.find('=');
      if (igual == std::string_view::npos) return error_de_linea({ErrorLinea::Tipo::sin_igual, numero, {}});
      const auto nombre = unicode::recortar(linea.substr(0, igual));
      const auto valor = unicode::recortar(linea.substr(igual + 1));
      const auto clave = clave_de_nombre(nombre);
      // A line such as "= x" also ends here, with an empty name, as no key is spelled that way.
      if (!clave) return error_de_linea({ErrorLinea::Tipo::clave_desconocida, numero, std::string(nombre)});
      auto aplicado = aplicar_valor(*clave, valor, c, dadas);
      if (!aplicado.ok())
        return std::move(aplicado).error().contexto(fmt::format("línea {}: «{}»", numero, nombre_de_clave(*clave)));
    }
    if (salto == std::string_view::npos) break;
    inicio = salto + 1;
  }
  // Derived after the loop so that the order of lines does not matter. The audit path follows
  // directorio unless given. The log path moves only if directorio was given, which preserves a
  // separate default such as /var/log/tavro.
  if (!dadas.auditoria) c.auditoria = c.directorio / "auditoria";
  if (!dadas.registro && dadas.directorio) c.registro = c.directorio / "registro";
  // Rebuilds the network's paths from the final directorio and leaves no active network; the
  // marker is read separately, afterwards.
  c.fijar_red_activa(std::nullopt);
  // Tests the value c ends up with, whether it came from the text or was there before.
  if (c.mtu < MTU_MINIMA || c.mtu > MTU_MAXIMA)
    return Error::mensaje(fmt::format("la MTU debe estar entre {} y {}", MTU_MINIMA, MTU_MAXIMA),
                          Categoria::entrada_invalida);
  return {};
}

}  // namespace tavro
