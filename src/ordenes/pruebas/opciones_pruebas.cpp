// Los valores de las opciones con sus textos de rechazo.

#include <gtest/gtest.h>

#include "ordenes/opciones.hpp"
#include "ordenes/politica.hpp"

namespace tavro::ordenes {
namespace {

// Checks the option parsers against the value they return and the exact text they reject with.
// Most tests are tables: `con` turns a list of words into Argumentos, the parser under test reads
// its option from them, and `ver` flattens the numeric result or its error into one string, so
// that good and bad input share a column. The parsers for durations, ranges, names and dates take
// the raw text directly. The expected messages are literals, so rewording one in the parser breaks
// its row here.
proto::Argumentos con(std::vector<std::string> palabras) {
  auto a = proto::Argumentos::analizar(palabras);
  EXPECT_TRUE(a.ok()) << a.error().texto();
  return *a;
}

// El valor o el texto del error.
template <class T>
std::string ver(const Resultado<T>& r) {
  // The prefix keeps a rejection from being mistaken for a value. The success path goes through
  // std::to_string, so this helper only serves numeric results.
  if (!r.ok()) return "error: " + r.error().texto();
  return std::to_string(*r);
}

TEST(Opciones, NumerosConSusRangos) {
  struct Caso {
    std::vector<std::string> palabras;
    std::function<std::string(const proto::Argumentos&)> leer;
    std::string esperado;
  };
  // The second argument is what the parser returns when the option is absent: {"invitar"} alone
  // gives 365 days here and 1 use below.
  auto dias = [](const proto::Argumentos& a) { return ver(opcion_dias(a, 365)); };
  auto usos = [](const proto::Argumentos& a) { return ver(opcion_usos(a, 1)); };
  auto puerto = [](const proto::Argumentos& a) { return ver(opcion_puerto(a, 7)); };
  // A number that parses but falls outside the limits gets the range message (0 and 3651 against 1
  // to 3650), while text that does not parse keeps the parser's own reason. 4294967295 is the
  // largest 32-bit value and passes; one more no longer fits, just as 65536 no longer fits in 16
  // bits.
  const Caso casos[] = {
      {{"invitar", "--dias", "0"}, dias, "error: los días deben estar entre 1 y 3650"},
      {{"invitar", "--dias", "3651"}, dias, "error: los días deben estar entre 1 y 3650"},
      {{"invitar", "--dias", "+30"}, dias, "30"},
      {{"invitar", "--dias", "30d"}, dias, "error: días inválidos: invalid digit found in string"},
      {{"invitar"}, dias, "365"},
      {{"invitar", "--usos", "4294967296"}, usos, "error: usos inválidos: number too large to fit in target type"},
      {{"invitar", "--usos", "4294967295"}, usos, "4294967295"},
      {{"invitar"}, usos, "1"},
      {{"invitar", "--puerto", "65536"}, puerto, "error: puerto inválido: number too large to fit in target type"},
      {{"invitar", "--puerto", "0"}, puerto, "0"},
      {{"invitar", "--puerto", ""}, puerto, "error: puerto inválido: cannot parse integer from empty string"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.leer(con(c.palabras)), c.esperado) << c.palabras.back();
}

TEST(Opciones, Duraciones) {
  // A bare number counts as minutes, so "10" is 600 seconds and "1441" is 86460, just past the
  // 86400 of 24 hours. Units are lower case: the M of "10M" stays in the number and spoils it, and
  // "m" alone leaves no digits. 10000000000000000h would be 3.6e19 seconds, more than 64 bits
  // hold, and must still end in the range error.
  const std::pair<const char*, const char*> casos[] = {
      {"10m", "600"},
      {"10", "600"},
      {"10s", "10"},
      {"24h", "86400"},
      {"+5m", "300"},
      {"9s", "error: la duración debe estar entre 10 s y 24 h"},
      {"25h", "error: la duración debe estar entre 10 s y 24 h"},
      {"1441", "error: la duración debe estar entre 10 s y 24 h"},
      {"10000000000000000h", "error: la duración debe estar entre 10 s y 24 h"},
      {"10M", "error: duración inválida (p. ej. 10m): invalid digit found in string"},
      {"", "error: duración inválida (p. ej. 10m): cannot parse integer from empty string"},
      {"m", "error: duración inválida (p. ej. 10m): cannot parse integer from empty string"},
  };
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(ver(opcion_caduca(texto)), esperado) << texto;
}

TEST(Opciones, RangosIpv4) {
  const std::pair<const char*, const char*> casos[] = {
      {"10.0.0.0/7", "el prefijo debe estar entre /8 y /30"},
      {"10.0.0.0/31", "el prefijo debe estar entre /8 y /30"},
      {"10.0.0.0", "se esperaba un rango como 100.90.0.0/24"},
      {"10.0.0/24", "IP inválida: dirección IPv4 mal formada"},
      {"10.0.0.0/x", "prefijo inválido: invalid digit found in string"},
      {"100.90.0.1/24", "el rango no empieza en su dirección de red"},
  };
  for (const auto& [texto, error] : casos) {
    const auto r = opcion_rango_ipv4(texto);
    // Stops the test on an accepted range, because the next line reads the error.
    ASSERT_FALSE(r.ok()) << texto;
    EXPECT_EQ(r.error().texto(), error) << texto;
  }
  const auto r = opcion_rango_ipv4("100.90.0.0/24");
  ASSERT_TRUE(r.ok());
  // The first octet sits in the highest byte: 100 is 0x64 and 90 is 0x5a.
  EXPECT_EQ(*r, (RangoDeRed{0x645a0000, 24}));
}

TEST(Opciones, EtiquetasYAcciones) {
  // Splitting is on commas, with the blanks around each piece trimmed and empty pieces dropped, so
  // ",," adds no label.
  EXPECT_EQ(opcion_etiquetas(con({"invitar", "--etiquetas", " oficina,, laptops "})),
            (std::vector<std::string>{"oficina", "laptops"}));
  EXPECT_TRUE(opcion_etiquetas(con({"invitar"})).empty());
  const std::int32_t por_omision[] = {1};
  auto a = opcion_acciones(con({"admin", "delegar", "--acciones", "revocar, miembros"}), por_omision);
  ASSERT_TRUE(a.ok());
  // The order typed is kept, not sorted: revocar is 2 and miembros is 1. The list given takes the
  // place of the default.
  EXPECT_EQ(*a, (std::vector<std::int32_t>{2, 1}));
  a = opcion_acciones(con({"admin", "delegar"}), por_omision);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, (std::vector<std::int32_t>{1}));
  a = opcion_acciones(con({"admin", "delegar", "--acciones", "todo"}), por_omision);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().texto(), "acción desconocida «todo» (hay: miembros, revocar, recursos)");
  const std::int32_t todas[] = {1, 2, 3};
  EXPECT_EQ(nombres_de_acciones(todas), "miembros, revocar, recursos");
}

TEST(Opciones, NombreDelEquipoPorOmision) {
  EXPECT_EQ(nombre_por_omision("Mi_PC.Oficina"), "mi-pc-oficina");
  EXPECT_EQ(nombre_por_omision("ÑÁÉ"), "equipo");
  EXPECT_EQ(nombre_por_omision(""), "equipo");
  EXPECT_EQ(nombre_por_omision("  Equipo-1 \n"), "equipo-1");
  // Se corta a 63 caracteres antes de quitar los guiones del final.
  const std::string largo = std::string(62, 'a') + "_" + std::string(7, 'b');
  // The 70 characters become 62 a's, a hyphen and 7 b's. Cutting at 63 leaves the hyphen last, and
  // removing it gives 62. In the opposite order the name would end in a hyphen.
  EXPECT_EQ(nombre_por_omision(largo), std::string(62, 'a'));
}

TEST(Opciones, RutaDelFirmante) {
  auto c = Configuracion::con_directorio(std::filesystem::temp_directory_path() / "tavro-no-existe-firmante");
  c.fijar_red_activa("casa");
  EXPECT_EQ(ruta_firmante(con({"admin", "ipv4"}), c), c.raiz);
  EXPECT_EQ(ruta_firmante(con({"admin", "ipv4", "--raiz", "/r"}), c), "/r");
  // With both options present --firmante wins over --raiz, and the configured path serves only
  // when neither is given.
  EXPECT_EQ(ruta_firmante(con({"admin", "ipv4", "--raiz", "/r", "--firmante", "/f"}), c), "/f");
}

TEST(Opciones, EtiquetasDelCatalogo) {
  const auto catalogo = catalogo_por_omision();
  const std::vector<std::string> nombres{"oficina", " laptops", "oficina"};
  const auto ids = etiquetas_del_catalogo(nombres, catalogo);
  ASSERT_TRUE(ids.ok());
  // Three names give two ids: the repeated oficina counts once, and the blank before laptops does
  // not prevent the match.
  EXPECT_EQ(*ids, (std::vector<std::uint32_t>{3, 4}));
  const std::vector<std::string> malos{"cocina"};
  const auto r = etiquetas_del_catalogo(malos, catalogo);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(),
            "la etiqueta «cocina» no existe en la red (se añade con «tavro red politica etiquetas-red cocina»)");
}

TEST(Opciones, Fechas) {
  EXPECT_TRUE(leer_fecha("2026-03-05").ok());
  // Besides the wrong layout, these cover a month 13, a day February lacks, missing zero padding,
  // trailing text and empty input.
  for (const char* mala : {"05/03/2026", "2026-13-01", "2026-02-30", "2026-3-5", "2026-03-05x", ""}) {
    const auto r = leer_fecha(mala);
    EXPECT_FALSE(r.ok()) << mala;
  }
  EXPECT_EQ(error_de_fecha(leer_fecha("05/03/2026").error()).externo().texto, "la fecha va como AAAA-MM-DD");
}

}  // namespace
}  // namespace tavro::ordenes
