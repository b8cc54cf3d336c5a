/*
 * Builds and parses day file names, and picks which ones have expired. Selection parses each name,
 * ignores those that are not valid day names, and ranks the days before today from newest to
 * oldest. A name is chosen only if it is both past the date limit and outside the most recent
 * ones; nothing is deleted here.
 */
#include "registro/retencion.hpp"

#include <algorithm>
#include <charconv>

#include "registro/formato.hpp"
#include "tavro/textos_fijos.hpp"
#include "tavro/unicode.hpp"

namespace tavro::registro {

namespace {
std::optional<int> numero(std::string_view t) {
  if (t.empty()) return std::nullopt;
  int v = 0;
  const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be digits that fit: "1x" stops early and is rejected.
  if (ec != std::errc{} || fin != t.data() + t.size()) return std::nullopt;
  return v;
}
}  // namespace

std::string nombre_de_dia(const std::chrono::year_month_day& fecha) {
  return std::string(textos::PREFIJO_DIA_REGISTRO) + texto_de_fecha(fecha) + std::string(textos::SUFIJO_DIA_REGISTRO);
}

std::optional<std::chrono::year_month_day> fecha_de_nombre(std::string_view nombre) {
  const auto prefijo = textos::PREFIJO_DIA_REGISTRO;
  const auto sufijo = textos::SUFIJO_DIA_REGISTRO;
  // The combined length check keeps prefix and suffix from overlapping, so the subtraction below
  // cannot wrap.
  if (!unicode::utf8_valido(nombre) || nombre.size() < 10 || nombre.size() < prefijo.size() + sufijo.size() ||
      !nombre.starts_with(prefijo) || !nombre.ends_with(sufijo))
    return std::nullopt;
  const std::string_view medio = nombre.substr(prefijo.size(), nombre.size() - prefijo.size() - sufijo.size());
  // Año, mes y día con cifras, como en los nombres: AAAA-MM-DD.
  if (medio.size() != 10 || medio[4] != '-' || medio[7] != '-') return std::nullopt;
  const auto a = numero(medio.substr(0, 4)), m = numero(medio.substr(5, 2)), d = numero(medio.substr(8, 2));
  // Parsing accepts a minus sign, so values below 1 must go before the casts to unsigned.
  if (!a || !m || !d || *m < 1 || *d < 1) return std::nullopt;
  const std::chrono::year_month_day f{std::chrono::year{*a}, std::chrono::month{static_cast<unsigned>(*m)},
                                      std::chrono::day{static_cast<unsigned>(*d)}};
  if (!f.ok()) return std::nullopt;
  return f;
}

std::vector<std::string> nombres_a_borrar(const std::vector<std::string>& nombres,
                                          const std::chrono::year_month_day& hoy) {
  using namespace std::chrono;
  // For 2026-03-20 the limit is 2026-03-07, which stays because the comparison below is strict.
  const sys_days limite = sys_days{hoy} - days{DIAS_ANTERIORES_GUARDADOS};
  struct Dia {
    sys_days fecha;
    const std::string* nombre;
  };
  // Hoy y lo posterior no se borra nunca; de lo anterior, los 13 más
  // recientes se quedan aunque el reloj diga que son viejos.
  std::vector<Dia> anteriores;
  for (const std::string& n : nombres) {
    const auto f = fecha_de_nombre(n);
    if (f && sys_days{*f} < sys_days{hoy}) anteriores.push_back(Dia{sys_days{*f}, &n});
  }
  // Newest first, so an index is the number of entries ranked ahead of it.
  std::sort(anteriores.begin(), anteriores.end(), [](const Dia& a, const Dia& b) { return a.fecha > b.fecha; });
  std::vector<std::string> borrar;
  // With today at 2031-06-01 and files for 2026-02-01 to 2026-03-20, all 48 are past the limit,
  // but skipping 13 leaves 35 to delete.
  for (std::size_t i = DIAS_ANTERIORES_GUARDADOS; i < anteriores.size(); ++i)
    if (anteriores[i].fecha < limite) borrar.push_back(*anteriores[i].nombre);
  return borrar;
}

}  // namespace tavro::registro
