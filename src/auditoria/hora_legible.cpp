/*
 * Turns a stored RFC 3339 timestamp into local time for display. Both public functions parse the
 * text to Unix milliseconds, ask the clock they are given for the local time of that instant and
 * format it, one with the date and one without. Text that fails any check in the parser comes back
 * unchanged, so callers get no error to handle.
 */
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <optional>

#include "auditoria/auditoria.hpp"
#include "registro/formato.hpp"

namespace tavro::auditoria {

namespace {
std::optional<int> cifras(std::string_view t, std::size_t desde, std::size_t cuantas) {
  // A range past the end yields nothing, so callers may ask for digits before checking the length.
  if (desde + cuantas > t.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = desde; i < desde + cuantas; ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  return v;
}

// "AAAA-MM-DDTHH:MM:SS[.fracción](Z|±HH:MM)" → milisegundos Unix del instante.
std::optional<std::int64_t> leer_rfc3339(std::string_view t) {
  using namespace std::chrono;
  // Twenty characters are the 19 of date and time plus at least one for the zone, which makes the
  // fixed indexes below valid.
  if (t.size() < 20 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't') || t[13] != ':' || t[16] != ':')
    return std::nullopt;
  const auto a = cifras(t, 0, 4), m = cifras(t, 5, 2), d = cifras(t, 8, 2);
  const auto hh = cifras(t, 11, 2), mm = cifras(t, 14, 2), ss = cifras(t, 17, 2);
  // Second 60 is accepted for leap seconds and simply carries over: 23:59:60 becomes 00:00:00 of
  // the next day.
  if (!a || !m || !d || !hh || !mm || !ss || *hh > 23 || *mm > 59 || *ss > 60) return std::nullopt;
  const year_month_day fecha{year{*a}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
  if (!fecha.ok()) return std::nullopt;
  std::size_t i = 19;
  int ms = 0;
  if (i < t.size() && t[i] == '.') {
    const std::size_t inicio = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == inicio) return std::nullopt;
    // Pads or truncates to three digits without rounding: ".5" gives 500 and ".1239" gives 123.
    for (std::size_t k = inicio; k < inicio + 3; ++k) ms = ms * 10 + (k < i ? t[k] - '0' : 0);
  }
  if (i >= t.size()) return std::nullopt;
  int desfase = 0;
  if (t[i] == 'Z' || t[i] == 'z') {
    ++i;
  } else if (t[i] == '+' || t[i] == '-') {
    const auto oh = cifras(t, i + 1, 2), om = cifras(t, i + 4, 2);
    if (!oh || !om || i + 3 >= t.size() || t[i + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    desfase = (t[i] == '-' ? -1 : 1) * (*oh * 3600 + *om * 60);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  const std::int64_t dias = sys_days{fecha}.time_since_epoch().count();
  // The offset is subtracted to reach UTC: 14:07:09+01:00 is 50829 - 3600 = 47229 seconds into the
  // day, 13:07:09.
  const std::int64_t segundos = dias * 86400 + *hh * 3600 + *mm * 60 + *ss - desfase;
  return segundos * 1000 + ms;
}
}  // namespace

std::string hora_legible(std::string_view texto, const RelojDePared& reloj) {
  const auto instante = leer_rfc3339(texto);
  if (!instante) return std::string(texto);
  const HoraLocal h = reloj.local(*instante);
  return fmt::format("{} {:02}:{:02}:{:02}", registro::texto_de_fecha(h.fecha), h.hora, h.minuto, h.segundo);
}

std::string hora_del_dia(std::string_view texto, const RelojDePared& reloj) {
  const auto instante = leer_rfc3339(texto);
  if (!instante) return std::string(texto);
  const HoraLocal h = reloj.local(*instante);
  return fmt::format("{:02}:{:02}:{:02}", h.hora, h.minuto, h.segundo);
}

}  // namespace tavro::auditoria
