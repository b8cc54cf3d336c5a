#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/sandbox/relevo.hpp"

namespace tavro::sandbox {
namespace {

constexpr const char* HORA = "2026-03-05T14:07:09.042+01:00";

std::vector<std::string> partir(const std::string& datos, std::size_t trozo = BLOQUE_DE_LECTURA) {
  PartidorDeLineas p;
  std::vector<std::string> lineas;
  auto anotar = [&](std::string_view l) { lineas.emplace_back(l); };
  for (std::size_t i = 0; i < datos.size(); i += trozo) {
    const auto n = std::min(trozo, datos.size() - i);
    p.anadir({reinterpret_cast<const std::uint8_t*>(datos.data()) + i, n}, anotar);
  }
  p.terminar(anotar);
  return lineas;
}

TEST(PartidorDeLineas, LineasYCortes) {
  auto l = partir("uno\ndos\r\ntres");
  EXPECT_EQ(l, (std::vector<std::string>{"uno\n", "dos\r\n", "tres"}));
  // 20000 bytes sin "\n": dos líneas de 16384 y 3616.
  l = partir(std::string(20000, 'x'));
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].size(), TOPE_DE_LINEA);
  EXPECT_EQ(l[1].size(), 3616u);
}

TEST(PartidorDeLineas, UnCorteNoParteUnCaracter) {
  // "ñ" son dos bytes: el corte caería entre ellos y retrocede uno.
  const std::string datos = std::string(TOPE_DE_LINEA - 1, 'x') + "ñ" + "fin";
  const auto l = partir(datos, 1000);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], std::string(TOPE_DE_LINEA - 1, 'x'));
  EXPECT_EQ(l[1], "ñfin");
}

TEST(RelevarLinea, Tabla) {
  struct Caso {
    std::string bruta;
    std::optional<std::string> linea;  // sin la hora ni el blanco que la sigue
  };
  const std::string llave("\x01\xfe\x80\x41\xc3\x28\xff\x10", 8);
  const Caso casos[] = {
      {"red INFO tavro::tunel::red: proceso de red en marcha\n", "red INFO tavro::tunel::red: proceso de red en marcha"},
      // La palabra del proceso del hijo se cambia por «red».
      {"orden DEBUG tavro::x: detalle\r\n", "red DEBUG tavro::x: detalle"},
      {"palabra\n", "red WARN tavro::salida: palabra"},
      {"a : b\n", "red WARN tavro::salida: a : b"},
      {"timbre \x07 aquí\n", "red WARN tavro::salida: timbre \xEF\xBF\xBD aquí"},
      // C1 y DEL también (un CSI de ocho bits, U+009B), y el tabulador pasa.
      {"a\xC2\x9B" "2J\x7F\tb\x1B\n", "red WARN tavro::salida: a\xEF\xBF\xBD" "2J\xEF\xBF\xBD\tb\xEF\xBF\xBD"},
      {"\r\n\r\n", std::nullopt},
      // Lo que no es texto no se copia: podría llevar bytes de la llave.
      {"la llave: " + llave + "\n", "red WARN tavro::salida: línea del proceso de red omitida: no es texto (18 bytes)"},
      {std::string("con\0nul\n", 8), "red WARN tavro::salida: línea del proceso de red omitida: no es texto (7 bytes)"},
  };
  for (const auto& c : casos) {
    const auto r = relevar_linea(c.bruta, HORA);
    if (!c.linea) {
      EXPECT_FALSE(r.has_value()) << c.bruta;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.bruta;
    EXPECT_EQ(r->linea, std::string(HORA) + " " + *c.linea + "\n");
  }
}

TEST(RelevarLinea, ElNivelEsElDelRegistroDelHijo) {
  EXPECT_EQ(relevar_linea("red DEBUG tavro: x", HORA)->nivel, registro::NivelRegistro::depuracion);
  EXPECT_EQ(relevar_linea("red TRACE tavro: x", HORA)->nivel, registro::NivelRegistro::traza);
  EXPECT_EQ(relevar_linea("suelta", HORA)->nivel, registro::NivelRegistro::aviso);
}

}  // namespace
}  // namespace tavro::sandbox
