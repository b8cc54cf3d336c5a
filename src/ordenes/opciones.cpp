/*
 * Reads command-line options and related texts into checked values, and fills in defaults taken
 * from the caller, the configuration or the computer's name. Plain numbers go through numero and
 * comma lists through partir_en_comas; what they reject comes back as an invalid-input Error that
 * TAVRO_PROBAR hands to the caller. The rest translates between names and ids for members, actions
 * and labels, and prepares an editable policy. The functions share no mutable state, so they can
 * be called in any order.
 */
#include "ordenes/opciones.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "identidad/id_equipo.hpp"
#include "ordenes/politica.hpp"
#include "proto/direcciones.hpp"
#include "proto/numero.hpp"
#include "tavro/id_corto.hpp"
#include "tavro/unicode.hpp"

namespace tavro::ordenes {

namespace {

using proto::Opcion;

// The messages in opcion_dias and opcion_caduca write these limits out as literals, so a change
// here has to be made there as well.
constexpr std::uint64_t DIAS_MAXIMOS = 3650;
constexpr std::uint64_t CADUCA_MINIMA_S = 10;
constexpr std::uint64_t CADUCA_MAXIMA_S = 86400;

Error invalido(std::string texto) { return Error::mensaje(std::move(texto), Categoria::entrada_invalida); }

// El número de la opción, o el fallo con el texto de la opción sobre el
// motivo del analizador de números.
Resultado<std::uint64_t> numero(std::string_view valor, std::uint64_t maximo, std::string_view texto) {
  const auto n = proto::leer_decimal(valor, maximo);
  if (!n.ok()) return invalido(std::string(proto::texto_de_fallo(*n.fallo))).contexto(std::string(texto));
  return n.valor;
}

std::vector<std::string> partir_en_comas(std::string_view valor) {
  std::vector<std::string> r;
  while (true) {
    const auto coma = valor.find(',');
    // Without a comma left, find gives npos and substr takes the whole remainder, which is the
    // last piece. For "a, ,b" the pieces are "a", an empty one that is dropped, and "b".
    const auto trozo = unicode::recortar(valor.substr(0, coma));
    if (!trozo.empty()) r.emplace_back(trozo);
    if (coma == std::string_view::npos) break;
    valor.remove_prefix(coma + 1);
  }
  return r;
}

// The position is the action's number, so the order must not change. Position 0 can be printed by
// nombres_de_acciones but cannot be typed, because opcion_acciones searches from 1.
constexpr std::string_view NOMBRES_DE_ACCIONES[] = {"ninguna", "miembros", "revocar", "recursos"};

// Si sus metadatos se pueden leer (se sigue un enlace, como al abrirla).
bool existe(const std::filesystem::path& ruta) {
  // The error_code overload reports a failed lookup without throwing; ec is not read because the
  // returned status already tells exists what it needs.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::status(ruta, ec));
}

}  // namespace

Resultado<std::uint64_t> opcion_dias(const proto::Argumentos& a, std::uint64_t por_omision) {
  std::uint64_t dias = por_omision;
  if (const auto v = a.valor(Opcion::Dias)) {
    TAVRO_PROBAR(dias, numero(*v, UINT64_MAX, "días inválidos"));
  }
  // The check sits outside the if so that the caller's default has to meet the range too. Parsing
  // with UINT64_MAX lets a value such as 4000 get this message and not the number parser's.
  if (dias < 1 || dias > DIAS_MAXIMOS) return invalido("los días deben estar entre 1 y 3650");
  return dias;
}

Resultado<std::uint32_t> opcion_usos(const proto::Argumentos& a, std::uint32_t por_omision) {
  const auto v = a.valor(Opcion::Usos);
  if (!v) return por_omision;
  TAVRO_PROBAR(const auto n, numero(*v, UINT32_MAX, "usos inválidos"));
  // The narrowing loses nothing because numero was given UINT32_MAX as its ceiling; opcion_puerto
  // relies on 0xFFFF in the same way.
  return static_cast<std::uint32_t>(n);
}

Resultado<std::uint16_t> opcion_puerto(const proto::Argumentos& a, std::uint16_t por_omision) {
  const auto v = a.valor(Opcion::Puerto);
  if (!v) return por_omision;
  TAVRO_PROBAR(const auto n, numero(*v, 0xFFFF, "puerto inválido"));
  return static_cast<std::uint16_t>(n);
}

Resultado<std::uint64_t> opcion_caduca(std::string_view texto) {
  std::uint64_t unidad = 60;  // un número solo son minutos
  if (!texto.empty()) {
    // The suffix is cut off before parsing, so "2h" becomes 2 with a unit of 3600. A lone "h"
    // leaves an empty text for the number parser to judge.
    switch (texto.back()) {
      case 'h': unidad = 3600; texto.remove_suffix(1); break;
      case 'm': unidad = 60; texto.remove_suffix(1); break;
      case 's': unidad = 1; texto.remove_suffix(1); break;
      default: break;
    }
  }
  const auto n = proto::leer_decimal(texto, UINT64_MAX);
  if (!n.ok())
    return invalido(std::string(proto::texto_de_fallo(*n.fallo))).contexto("duración inválida (p. ej. 10m)");
  // Un producto que no cabe en 64 bits también está fuera del rango.
  if (n.valor > CADUCA_MAXIMA_S / unidad || n.valor * unidad < CADUCA_MINIMA_S)
    return invalido("la duración debe estar entre 10 s y 24 h");
  // The product cannot overflow here, since the value was first compared with the maximum divided
  // by the unit. With hours that quotient is 24, so 25 is refused before anything is multiplied,
  // while "9s" is refused for falling under the minimum.
  return n.valor * unidad;
}

Resultado<RangoDeRed> opcion_rango_ipv4(std::string_view texto) {
  const auto barra = texto.find('/');
  if (barra == std::string_view::npos) return invalido("se esperaba un rango como 100.90.0.0/24");
  const auto direccion = texto.substr(0, barra);
  const auto ip = direccion.size() <= 15 ? proto::analizar_ipv4(direccion) : std::nullopt;
  if (!ip) return invalido("dirección IPv4 mal formada").contexto("IP inválida");
  TAVRO_PROBAR(const auto prefijo, numero(texto.substr(barra + 1), 0xFF, "prefijo inválido"));
  if (prefijo < 8 || prefijo > 30) return invalido("el prefijo debe estar entre /8 y /30");
  const std::uint32_t mascara = ~std::uint32_t{0} << (32 - prefijo);
  if ((*ip & ~mascara) != 0) return invalido("el rango no empieza en su dirección de red");
  return RangoDeRed{*ip, static_cast<std::uint8_t>(prefijo)};
}

std::vector<std::string> opcion_etiquetas(const proto::Argumentos& a) {
  const auto v = a.valor(Opcion::Etiquetas);
  if (!v) return {};
  return partir_en_comas(*v);
}

Resultado<std::vector<std::int32_t>> opcion_acciones(const proto::Argumentos& a,
                                                     std::span<const std::int32_t> por_omision) {
  const auto v = a.valor(Opcion::Acciones);
  // The default applies only when the option is absent. A value with nothing but commas gives an
  // empty list.
  if (!v) return std::vector<std::int32_t>(por_omision.begin(), por_omision.end());
  std::vector<std::int32_t> acciones;
  for (const auto& trozo : partir_en_comas(*v)) {
    // 0 marks "no match", which works because the typed names start at 1. One unknown name rejects
    // the whole list.
    std::int32_t accion = 0;
    for (std::int32_t i = 1; i <= 3; ++i)
      if (trozo == NOMBRES_DE_ACCIONES[i]) accion = i;
    if (accion == 0) return invalido(fmt::format("acción desconocida «{}» (hay: miembros, revocar, recursos)", trozo));
    acciones.push_back(accion);
  }
  return acciones;
}

std::filesystem::path opcion_raiz(const proto::Argumentos& a, const Configuracion& c) {
  if (const auto v = a.valor(Opcion::Raiz)) return ruta_utf8(*v);
  return c.raiz;
}

std::filesystem::path ruta_firmante(const proto::Argumentos& a, const Configuracion& c) {
  // A path given explicitly is returned without checking that it exists.
  if (const auto v = a.valor(Opcion::Firmante)) return ruta_utf8(*v);
  if (const auto v = a.valor(Opcion::Raiz)) return ruta_utf8(*v);
  // Solo se mira si existen: leerlas es cosa del archivo de llave.
  if (existe(c.raiz)) return c.raiz;
  if (existe(c.admin)) return c.admin;
  return c.raiz;
}

std::filesystem::path ruta_de_salida(const proto::Argumentos& a, std::string_view nombre) {
  if (const auto v = a.valor(Opcion::Salida)) return ruta_utf8(*v);
  return ruta_utf8(fmt::format("{}.tavro", nombre));
}

std::optional<std::vector<std::uint32_t>> opcion_en_lista(std::optional<std::uint32_t> n) {
  if (!n) return std::nullopt;
  return std::vector<std::uint32_t>{*n};
}

Resultado<std::chrono::year_month_day> leer_fecha(std::string_view t) {
  auto digitos = [&](std::size_t desde, std::size_t cuantos) -> std::optional<unsigned> {
    unsigned v = 0;
    for (std::size_t i = desde; i < desde + cuantos; ++i) {
      if (i >= t.size() || t[i] < '0' || t[i] > '9') return std::nullopt;
      v = v * 10 + static_cast<unsigned>(t[i] - '0');
    }
    return v;
  };
  // The order of the checks decides the message: "2024-2-30" is too short, "2024/02/30" has bad
  // characters, and "2024-02-30" gets as far as the calendar check. This length test also makes
  // reading t[4] and t[7] valid.
  if (t.size() < 10) return invalido("faltan caracteres");
  const auto anio = digitos(0, 4), mes = digitos(5, 2), dia = digitos(8, 2);
  if (!anio || !mes || !dia || t[4] != '-' || t[7] != '-') return invalido("caracteres inválidos");
  if (t.size() > 10) return invalido("sobran caracteres");
  const std::chrono::year_month_day f{std::chrono::year(static_cast<int>(*anio)), std::chrono::month(*mes),
                                      std::chrono::day(*dia)};
  // Building a year_month_day does not validate it, so month 13 or 30 February is caught only by
  // ok().
  if (!f.ok()) return invalido("la fecha no existe");
  return f;
}

Error error_de_fecha(Error motivo) { return std::move(motivo).contexto("la fecha va como AAAA-MM-DD"); }

std::string nombre_de_equipo(const proto::Argumentos& a) {
  if (const auto v = a.valor(Opcion::Nombre)) return std::string(*v);
  return nombre_por_omision(nombre_del_ordenador());
}

std::string nombre_por_omision(std::string_view ordenador) {
  const std::string minusculas = unicode::minusculas_ascii(unicode::recortar(ordenador));
  std::string r;
  std::size_t caracteres = 0;
  // The limit counts characters, not bytes, because siguiente moves i past a whole character. In
  // "año" the two-byte ñ gives a single dash, so the result is "a-o".
  for (std::size_t i = 0; i < minusculas.size() && caracteres < 63; ++caracteres) {
    const std::size_t antes = i;
    unicode::siguiente(minusculas, i);
    const char c = minusculas[antes];
    const bool ascii = i - antes == 1 && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    r.push_back(ascii ? c : '-');
  }
  // Trimming comes after the cut to 63, so a dash left at the end by the cut is removed too and
  // the name may be shorter.
  const auto inicio = r.find_first_not_of('-');
  if (inicio == std::string::npos) return "equipo";
  return r.substr(inicio, r.find_last_not_of('-') - inicio + 1);
}

std::string nombre_o_id_corto(const identidad::EstadoRed& estado, std::span<const std::uint8_t, 32> equipo,
                              std::uint64_t t) {
  if (const auto* c = estado.miembro_vigente(equipo, t)) return c->nombre;
  return id_corto(equipo);
}

std::string nombres_de_acciones(std::span<const std::int32_t> acciones) {
  std::string r;
  for (const auto a : acciones) {
    // Keeps the index inside the four-entry table; a number outside it is skipped, so 1, 9, 3
    // prints "miembros, recursos".
    if (a < 0 || a > 3) continue;
    if (!r.empty()) r += ", ";
    r += NOMBRES_DE_ACCIONES[a];
  }
  return r;
}

Resultado<std::vector<std::uint32_t>> etiquetas_del_catalogo(std::span<const std::string> nombres,
                                                             std::span<const proto::EtiquetaRed> catalogo) {
  std::vector<std::uint32_t> ids;
  for (const auto& escrito : nombres) {
    const auto nombre = unicode::recortar(escrito);
    const proto::EtiquetaRed* hallada = nullptr;
    for (const auto& e : catalogo)
      if (e.nombre == nombre) {
        hallada = &e;
        break;
      }
    if (!hallada)
      return invalido(fmt::format(
          "la etiqueta «{0}» no existe en la red (se añade con «tavro red politica etiquetas-red {0}»)", nombre));
    // Duplicates are compared by id after the lookup. The linear search keeps the typed order,
    // which a set would lose.
    if (std::find(ids.begin(), ids.end(), hallada->id) == ids.end()) ids.push_back(hallada->id);
  }
  return ids;
}

identidad::PoliticaRed politica_o_abierta(const identidad::EstadoRed& estado) {
  identidad::PoliticaRed p;
  if (estado.politica()) {
    // This is a copy, so the caller can edit the result without touching estado.
    p = *estado.politica();
  } else {
    p.reglas = regla_inicial();
    p.etiquetas = catalogo_por_omision();
  }
  p.version = 1;
  return p;
}

}  // namespace tavro::ordenes
