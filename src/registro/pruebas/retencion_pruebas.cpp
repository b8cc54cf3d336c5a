// Retención de los archivos del día: 13 días antes de hoy, también al cruzar
// meses y años, sin tocar nombres ajenos ni fechas futuras, y sin vaciar el
// registro cuando el reloj salta hacia delante.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "registro/retencion.hpp"

namespace tavro::registro {
namespace {

namespace ch = std::chrono;

ch::year_month_day fecha(int a, unsigned m, unsigned d) { return ch::year{a} / ch::month{m} / ch::day{d}; }

// Los nombres de los días [desde, hasta], uno por día.
std::vector<std::string> dias(ch::year_month_day desde, ch::year_month_day hasta) {
  std::vector<std::string> v;
  for (ch::sys_days d{desde}; d <= ch::sys_days{hasta}; d += ch::days{1}) v.push_back(nombre_de_dia(d));
  return v;
}

std::vector<std::string> ordenados(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(Retencion, TreceDiasAntesDeHoyAlCruzarMesesYAnios) {
  struct Caso {
    ch::year_month_day hoy;
    ch::year_month_day primero_guardado;
  };
  const Caso casos[] = {
      {fecha(2026, 3, 20), fecha(2026, 3, 7)},
      {fecha(2026, 3, 1), fecha(2026, 2, 16)},    // febrero de 28 días
      {fecha(2028, 3, 1), fecha(2028, 2, 17)},    // bisiesto: cuenta el 29
      {fecha(2027, 1, 5), fecha(2026, 12, 23)},   // cambio de año
      {fecha(2026, 5, 13), fecha(2026, 4, 30)},   // mes de 30 días
  };
  for (const Caso& c : casos) {
    const auto desde = ch::sys_days{c.hoy} - ch::days{40};
    const auto nombres = dias(desde, c.hoy);
    const auto esperado = dias(desde, ch::sys_days{c.primero_guardado} - ch::days{1});
    EXPECT_EQ(ordenados(nombres_a_borrar(nombres, c.hoy)), esperado) << nombre_de_dia(c.hoy);
  }
}

TEST(Retencion, SoloNombresDeDiaValidos) {
  auto nombres = dias(fecha(2026, 3, 1), fecha(2026, 3, 20));
  const std::vector<std::string> ajenos = {
      "Tavro-2026-01-01.log", "tavro-2026-01-01.LOG", "tavro-2026-02-30.log", "tavro-2026-1-01.log",
      "tavro-2026-01-01-viejo.log", "tavro-2026-01-01.log.1", "otro-2026-01-01.log", "tavro-.log",
      "tavro-\xff\xfe-01-01.log", "tavro-+026-01-01.log"};
  nombres.insert(nombres.end(), ajenos.begin(), ajenos.end());
  EXPECT_EQ(ordenados(nombres_a_borrar(nombres, fecha(2026, 3, 20))), dias(fecha(2026, 3, 1), fecha(2026, 3, 6)));
  EXPECT_EQ(fecha_de_nombre("tavro-2026-03-05.log"), fecha(2026, 3, 5));
  EXPECT_FALSE(fecha_de_nombre("tavro-2026-02-30.log"));
}

TEST(Retencion, NuncaBorraUnaFechaPosteriorAHoy) {
  // El reloj volvió atrás: lo escrito «en el futuro» se queda.
  auto nombres = dias(fecha(2026, 3, 1), fecha(2026, 3, 20));
  const auto futuro = dias(fecha(2031, 1, 1), fecha(2031, 1, 30));
  nombres.insert(nombres.end(), futuro.begin(), futuro.end());
  EXPECT_EQ(ordenados(nombres_a_borrar(nombres, fecha(2026, 3, 20))), dias(fecha(2026, 3, 1), fecha(2026, 3, 6)));
}

TEST(Retencion, UnSaltoHaciaDelanteNoVaciaElRegistro) {
  // Con el reloj en 2031, todos los días de 2026 son «viejos», pero se quedan
  // siempre los 14 más recientes: el de hoy y 13 de los de verdad.
  auto nombres = dias(fecha(2026, 2, 1), fecha(2026, 3, 20));
  nombres.push_back(nombre_de_dia(fecha(2031, 6, 1)));
  EXPECT_EQ(ordenados(nombres_a_borrar(nombres, fecha(2031, 6, 1))), dias(fecha(2026, 2, 1), fecha(2026, 3, 7)));
}

}  // namespace
}  // namespace tavro::registro
