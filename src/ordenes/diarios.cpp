/*
 * Reads the audit file and the daily log files and shows them as terminal text or as panel data.
 * Both orders load the configuration, read a whole file into memory and build a view from it; the
 * audit order writes both forms, while the log order builds only the one the console mode asks
 * for. A file that does not exist counts as one with nothing in it, and other read errors stop the
 * order. Panel lists are cut to the newest entries, the terminal text is not.
 */
#include "ordenes/diarios.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "auditoria/auditoria.hpp"
#include "configuracion/configuracion.hpp"
#include "configuracion/lectura.hpp"
#include "consola/panel.hpp"
#include "consola/salida.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/opciones.hpp"
#include "tavro/ruta.hpp"
#include "registro/formato.hpp"
#include "registro/linea.hpp"
#include "tavro/textos_fijos.hpp"

namespace tavro::ordenes {

namespace {

// La auditoría nunca se recorta y los días del registro llegan a 20 MiB por
// proceso: se leen enteros, con un tope que solo para lo absurdo.
constexpr std::size_t MAXIMO_DIARIO = std::size_t{1} << 30;

std::string texto(const std::filesystem::path& ruta) { return texto_de_ruta(ruta); }

// Nada si el archivo no existe.
Resultado<std::optional<std::string>> leer_si_existe(const std::filesystem::path& ruta) {
  // Three outcomes are kept apart: the content, nothing for an absent file, and an error for the
  // rest. An empty file gives an empty text, not nothing.
  auto leido = leer_texto_de_archivo(ruta, Exigencia::ninguna, MAXIMO_DIARIO);
  if (leido.ok()) return std::optional<std::string>(std::move(leido).valor());
  if (es_archivo_ausente(leido.error())) return std::optional<std::string>();
  return std::move(leido).error();
}

// La fecha de un nombre "tavro-AAAA-MM-DD.log".
std::optional<std::chrono::year_month_day> fecha_de_archivo(std::string_view nombre) {
  if (!nombre.starts_with(textos::PREFIJO_DIA_REGISTRO) || !nombre.ends_with(textos::SUFIJO_DIA_REGISTRO))
    return std::nullopt;
  // What is left between prefix and suffix must read as a date: "tavro-2024-05-01.log" leaves
  // "2024-05-01". Other names are passed over without an error.
  nombre.remove_prefix(textos::PREFIJO_DIA_REGISTRO.size());
  nombre.remove_suffix(textos::SUFIJO_DIA_REGISTRO.size());
  auto f = leer_fecha(nombre);
  if (!f.ok()) return std::nullopt;
  return *f;
}

Resultado<std::vector<std::string>> dias_con_archivo(const std::filesystem::path& carpeta) {
  std::vector<std::chrono::year_month_day> fechas;
  std::error_code ec;
  // The overload with an error code reports a failure through ec and does not throw, so a missing
  // folder can be told from one that cannot be read.
  std::filesystem::directory_iterator it(carpeta, ec);
  if (ec) {
    // A folder that does not exist yet means there are no days, not a failure.
    if (ec == std::errc::no_such_file_or_directory) return std::vector<std::string>{};
    return Error::sistema(ec.message(), ec == std::errc::permission_denied ? Categoria::permiso_denegado : Categoria::otra,
                          ec.value())
        .contexto("no se pudo leer " + texto(carpeta));
  }
  // increment(ec) is used because ++ would throw. A failure part way ends the walk and keeps the
  // dates already found.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto nombre = texto_de_ruta(it->path().filename());
    if (const auto f = fecha_de_archivo(nombre)) fechas.push_back(*f);
  }
  // Newest first. The sort must come before unique, which removes only neighbouring duplicates.
  std::sort(fechas.begin(), fechas.end(), std::greater<>());
  fechas.erase(std::unique(fechas.begin(), fechas.end()), fechas.end());
  std::vector<std::string> dias;
  for (const auto& f : fechas) dias.push_back(registro::texto_de_fecha(f));
  return dias;
}

proto::LineaRegistro partir(std::string_view linea) {
  proto::LineaRegistro l;
  // The time is everything before the first blank; the rest has to parse as process, level and
  // text. If either step fails, nothing has been written to l and the fallback below takes the
  // line.
  const auto blanco = linea.find(' ');
  if (blanco != std::string_view::npos) {
    if (const auto p = registro::partir_linea(linea.substr(blanco + 1))) {
      l.hora = std::string(linea.substr(0, blanco));
      l.proceso = static_cast<std::int32_t>(p->proceso);
      l.nivel = static_cast<std::int32_t>(p->nivel);
      l.texto = std::string(p->resto);
      return l;
    }
  }
  // Lo que no tiene la forma de una línea del registro se muestra entero.
  l.proceso = static_cast<std::int32_t>(registro::ClaseDeProceso::monitor);
  // Because of this level, lines without the expected shape disappear when only warnings are asked
  // for. Their time stays empty.
  l.nivel = static_cast<std::int32_t>(registro::NivelRegistro::info);
  l.texto = std::string(linea);
  return l;
}

}  // namespace

VistaDeAuditoria vista_de_auditoria(std::string_view contenido, const RelojDePared& reloj) {
  VistaDeAuditoria v;
  // The two results run in opposite directions: the terminal text has every entry, newest first
  // and with a readable time, while the panel gets the last ones in file order with the date as
  // stored.
  const auto entradas = auditoria::partir_auditoria(contenido);
  if (entradas.empty()) v.terminal = "(sin eventos)\n";
  for (auto it = entradas.rbegin(); it != entradas.rend(); ++it)
    v.terminal += fmt::format("{} {}\n", auditoria::hora_legible(it->fecha, reloj), it->evento);
  // Las más nuevas: una página que solo viera las primeras 1000 dejaría de
  // mostrar lo reciente en cuanto el archivo las pasara.
  const std::size_t desde = entradas.size() > LINEAS_POR_TRAMA ? entradas.size() - LINEAS_POR_TRAMA : 0;
  // With 1200 entries and a limit of 1000, desde is 200 and the panel receives entries 200 to
  // 1199.
  for (std::size_t i = desde; i < entradas.size(); ++i) {
    proto::EntradaAuditoria e;
    e.fecha = entradas[i].fecha;
    e.evento = entradas[i].evento;
    v.panel.entradas.push_back(std::move(e));
  }
  return v;
}

Hecho orden_auditoria(const std::filesystem::path& ruta) {
  auto leido = leer_si_existe(ruta);
  if (!leido.ok()) return std::move(leido).error().contexto("no se pudo leer " + texto(ruta));
  // An absent file becomes an empty text here, so the order prints "(sin eventos)" and succeeds.
  auto vista = vista_de_auditoria(leido->value_or(std::string()), reloj_de_pared());
  // The text must be written before the panel data is moved out only in the sense of output order;
  // they are separate fields of the same view.
  consola::escribir_salida(vista.terminal);
  proto::SalidaPanel salida;
  salida.salida.poner<proto::TipoSalida::Auditoria>(std::move(vista.panel));
  consola::escribir_salida_panel(salida);
  return {};
}

Hecho orden_auditoria(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  return orden_auditoria(c.auditoria);
}

Resultado<DiaDeRegistro> leer_dia_de_registro(const std::filesystem::path& carpeta,
                                             const std::chrono::year_month_day& fecha, bool avisos) {
  DiaDeRegistro d;
  d.dia = registro::texto_de_fecha(fecha);
  // The list of days is read before the chosen file, so it is filled in even when that day has
  // none and the reader can be offered others.
  TAVRO_PROBAR(d.dias, dias_con_archivo(carpeta));
  const auto archivo = carpeta / (std::string(textos::PREFIJO_DIA_REGISTRO) + d.dia +
                                  std::string(textos::SUFIJO_DIA_REGISTRO));
  auto leido = leer_si_existe(archivo);
  if (!leido.ok()) return std::move(leido).error().contexto("no se pudo leer el registro del " + d.dia);
  if (!leido->has_value()) return d;
  // A view into the text just read. partir copies what it keeps, so the returned lines do not
  // depend on that text.
  std::string_view resto = **leido;
  while (resto.starts_with(textos::MARCA_UTF8)) resto.remove_prefix(textos::MARCA_UTF8.size());
  while (!resto.empty()) {
    const auto salto = resto.find('\n');
    std::string_view linea = resto.substr(0, salto);
    // The line break is consumed along with its line. A last line without one takes the whole
    // remainder, which empties resto and ends the loop.
    resto.remove_prefix(salto == std::string_view::npos ? resto.size() : salto + 1);
    // A carriage return is dropped only as part of a CR LF pair; at the end of an unfinished last
    // line it stays.
    if (salto != std::string_view::npos && linea.ends_with('\r')) linea.remove_suffix(1);
    auto l = partir(linea);
    // Lower numbers are more serious, so info and everything above it is left out when only
    // warnings are wanted.
    if (avisos && l.nivel >= static_cast<std::int32_t>(registro::NivelRegistro::info)) continue;
    d.lineas.push_back(std::move(l));
  }
  return d;
}

std::string texto_de_registro(const DiaDeRegistro& d, bool avisos) {
  std::string t;
  for (const auto& l : d.lineas)
    t += fmt::format("{} {} {} {}\n", l.hora, registro::palabra(static_cast<registro::ClaseDeProceso>(l.proceso)),
                     registro::palabra(static_cast<registro::NivelRegistro>(l.nivel)), l.texto);
  // The notice and the list of other days appear only when no line was left to show, which can
  // also happen because the filter removed them all.
  if (!d.lineas.empty()) return t;
  t = fmt::format("(nada registrado el {}{})\n", d.dia, avisos ? " con avisos o errores" : "");
  if (!d.dias.empty()) {
    std::string dias;
    for (const auto& dia : d.dias) dias += (dias.empty() ? "" : ", ") + dia;
    t += fmt::format("Días con registro: {}\n", dias);
  }
  return t;
}

proto::ListaRegistro lista_de_registro(const DiaDeRegistro& d, const RelojDePared& reloj) {
  proto::ListaRegistro l;
  l.dias = d.dias;
  l.dia = d.dia;
  const std::size_t n = d.lineas.size();
  // With 2500 lines and a limit of 1000, omitidas is 1500. The loop then runs i from 2500 down to
  // 1501, that is indexes 2499 to 1500, so the panel gets the newest first.
  l.omitidas = n > LINEAS_POR_TRAMA ? n - LINEAS_POR_TRAMA : 0;
  for (std::size_t i = n; i > l.omitidas; --i) {
    // A copy, because its time is rewritten for display while the day that was read stays as it
    // is.
    proto::LineaRegistro linea = d.lineas[i - 1];
    linea.hora = auditoria::hora_del_dia(linea.hora, reloj);
    l.lineas.push_back(std::move(linea));
  }
  return l;
}

Hecho orden_registro(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  // Today by the wall clock, unless the date option replaces it; a date that cannot be read ends
  // the order before any file is opened.
  auto fecha = reloj_de_pared().ahora().fecha;
  if (const auto v = a.valor(proto::Opcion::Fecha)) {
    auto leida = leer_fecha(*v);
    if (!leida.ok()) return error_de_fecha(std::move(leida).error());
    fecha = *leida;
  }
  const bool avisos = a.tiene(proto::Opcion::Avisos);
  TAVRO_PROBAR(const auto dia, leer_dia_de_registro(c.registro, fecha, avisos));
  // The terminal shows every line read, in file order; only the panel form is cut and reversed.
  if (!consola::en_modo_panel()) {
    consola::escribir_salida(texto_de_registro(dia, avisos));
    return {};
  }
  proto::SalidaPanel salida;
  salida.salida.poner<proto::TipoSalida::Registro>(lista_de_registro(dia, reloj_de_pared()));
  consola::escribir_salida_panel(salida);
  return {};
}

}  // namespace tavro::ordenes
