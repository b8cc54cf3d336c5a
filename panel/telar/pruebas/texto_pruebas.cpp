// El motor de texto sobre las fuentes de la máquina (fonts-dejavu-core).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "comun.hpp"
#include "telar/registro.hpp"
#include "telar/texto/motor.hpp"

namespace telar::escritura {
namespace {

namespace d = telar::dibujo;
namespace fs = std::filesystem;
constexpr float kInf = std::numeric_limits<float>::infinity();

d::ClaveTexto clave(std::string t, float ancho = kInf, d::Fuente f = {}) {
  d::ClaveTexto c;
  c.contenido = std::move(t);
  c.fuente = std::move(f);
  c.tamano = 14;
  c.alto_linea = 14 * 1.3f;
  c.limites = {ancho, kInf};
  return c;
}

std::size_t lineas(const Maquetacion& m) { return m.lineas.size(); }

struct Registro {
  std::vector<std::string> lineas;
  Registrador anterior;
  Registro() {
    anterior = fijar_registro([this](std::string_view l) { lineas.emplace_back(l); });
  }
  ~Registro() { fijar_registro(std::move(anterior)); }
};

TEST(MotorTexto, FamiliasDelSistemaYPesos) {
  Motor m(prueba::fuentes_de_prueba());
  auto normal = m.maquetar(clave("Hola"));
  ASSERT_FALSE(normal.parrafo->buffer.lineas.empty());
  const auto& g = normal.parrafo->buffer.lineas[0].maquetacion[0].glifos;
  ASSERT_EQ(g.size(), 4u);
  EXPECT_GT(normal.ancho, 20);
  EXPECT_FLOAT_EQ(normal.alto, 14 * 1.3f);

  d::Fuente semi;
  semi.peso = 600;
  auto negrita = m.maquetar(clave("Hola", kInf, semi));
  const auto& gn = negrita.parrafo->buffer.lineas[0].maquetacion[0].glifos;
  EXPECT_NE(gn[0].fuente, g[0].fuente) << "el seminegrita usa otra cara";
  EXPECT_GE(gn[0].peso, 600);
  EXPECT_GT(negrita.ancho, normal.ancho);

  d::Fuente mono;
  mono.familia = "monospace";
  auto m1 = m.maquetar(clave("iiii", kInf, mono)), m2 = m.maquetar(clave("WWWW", kInf, mono));
  EXPECT_FLOAT_EQ(m1.ancho, m2.ancho);
  EXPECT_LT(m.maquetar(clave("iiii")).ancho, m.maquetar(clave("WWWW")).ancho);
}

TEST(MotorTexto, PartirLineas) {
  Motor m(prueba::fuentes_de_prueba());
  const float uno_dos = m.maquetar(clave("uno dos")).ancho;
  struct Caso {
    std::string texto;
    float ancho;
    std::size_t lineas;
  };
  const Caso casos[] = {
      {"uno dos tres", kInf, 1},
      {"uno dos tres", uno_dos + 1, 2},
      {"uno dos tres", 1, 3},          // una palabra por línea... y más si no cabe
      {"uno\ndos", kInf, 2},
      {"", kInf, 1},
      {"\n", kInf, 2},
  };
  for (const auto& c : casos) {
    auto r = m.maquetar(clave(c.texto, c.ancho));
    if (c.ancho == 1) EXPECT_GE(lineas(r), c.lineas) << c.texto;
    else EXPECT_EQ(lineas(r), c.lineas) << c.texto << " a " << c.ancho;
    EXPECT_FLOAT_EQ(r.alto, static_cast<float>(lineas(r)) * 14 * 1.3f);
  }
  // Partida en dos, la primera línea es "uno dos" sin el blanco del final.
  auto r = m.maquetar(clave("uno dos tres", uno_dos + 1));
  EXPECT_EQ(r.lineas[0].fin, 8u);
  EXPECT_FLOAT_EQ(r.lineas[0].ancho, uno_dos);
  // Una palabra más ancha que la línea se parte entre grafemas, sin perder
  // ninguno.
  auto largo = m.maquetar(clave("abcdefghijklmnop", 30));
  EXPECT_GT(lineas(largo), 1u);
  std::size_t glifos = 0;
  for (const auto& l : largo.lineas) {
    EXPECT_LE(l.ancho, 30.0f + 0.01f);
    glifos += l.racimos.size();
  }
  EXPECT_EQ(glifos, 16u);
}

TEST(MotorTexto, Bidireccional) {
  Motor m(prueba::fuentes_de_prueba());
  // "abc" y luego tres letras hebreas: en la vista, las hebreas van de
  // derecha a izquierda, así que la última lógica queda justo tras "abc".
  const std::string t = "abc \u05D0\u05D1\u05D2";
  auto r = m.maquetar(clave(t));
  ASSERT_EQ(r.lineas.size(), 1u);
  const auto& rc = r.lineas[0].racimos;
  ASSERT_EQ(rc.size(), 7u);
  EXPECT_EQ(rc[0].inicio, 0u);
  EXPECT_FALSE(rc[0].derecha_a_izquierda);
  EXPECT_EQ(rc[4].inicio, 8u);  // alef-bet-guímel: guímel (bytes 8-9) primero
  EXPECT_TRUE(rc[4].derecha_a_izquierda);
  EXPECT_EQ(rc[6].inicio, 4u);
  for (std::size_t i = 1; i < rc.size(); ++i) EXPECT_GE(rc[i].x0, rc[i - 1].x0);
}

TEST(MotorTexto, LimitesDeGrafemasYPalabras) {
  // "e" con acento combinante es un solo grafema; un emoji con modificador
  // de tono, otro.
  const std::string t = "e\u0301a \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
  auto g = limites_grafemas(t);
  EXPECT_EQ(g, (std::vector<std::size_t>{0, 3, 4, 5, 13}));
  auto p = limites_palabras("hola, mundo");
  EXPECT_EQ(p, (std::vector<std::size_t>{0, 4, 5, 6, 11}));
  EXPECT_TRUE(es_palabra("hola", 0, 4));
  EXPECT_FALSE(es_palabra(", ", 0, 2));
}

TEST(MotorTexto, Utf8MalFormado) {
  EXPECT_EQ(utf8_saneado("ab"), "ab");
  EXPECT_EQ(utf8_saneado("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8_saneado("\xC3"), "\xEF\xBF\xBD");
  Motor m(prueba::fuentes_de_prueba());
  auto r = m.maquetar(clave("a\xFF\xFE" "b"));  // se maqueta sin romperse
  EXPECT_EQ(r.lineas[0].racimos.size(), 4u);
}

// Las carpetas de fuentes (así las lee Windows): un archivo dañado se omite
// con una línea de registro y los respaldos cubren lo que le falta a la
// principal.
TEST(MotorTexto, CarpetasConUnArchivoDanado) {
  const fs::path dir = fs::temp_directory_path() / ("telar-fuentes-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", dir / "mono.ttf",
                fs::copy_options::overwrite_existing);
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "sans.ttf",
                fs::copy_options::overwrite_existing);
  {
    std::ofstream roto(dir / "rota.ttf", std::ios::binary);
    roto << "esto no es una fuente, solo se llama así";
  }
  {
    // El motor suelta sus archivos al irse: en Windows no se borra uno abierto.
    Registro reg;
    auto carpetas = fuentes_de_carpetas({dir.string()}, {"DejaVu Sans Mono", "DejaVu Sans Mono", {"DejaVu Sans"}});
    ASSERT_EQ(reg.lineas.size(), 1u);
    EXPECT_NE(reg.lineas[0].find("rota.ttf"), std::string::npos) << reg.lineas[0];
    EXPECT_NE(reg.lineas[0].find("se omite"), std::string::npos);

    auto cand = carpetas->candidatas({});
    ASSERT_FALSE(cand.empty());
    EXPECT_EQ(cand[0].familia, "DejaVu Sans Mono");
    // U+01C4 (DŽ en un solo carácter): está en DejaVu Sans y no en la monoespaciada.
    auto resp = carpetas->respaldos(U'\u01C4', {});
    ASSERT_FALSE(resp.empty());
    EXPECT_EQ(resp[0].familia, "DejaVu Sans");

    Motor m(std::move(carpetas));
    auto r = m.maquetar(clave("a\u01C4"));
    const auto& g = r.parrafo->buffer.lineas[0].maquetacion[0].glifos;
    ASSERT_EQ(g.size(), 2u);
    EXPECT_NE(g[0].fuente, g[1].fuente);
    EXPECT_NE(g[1].id, 0) << "el respaldo tiene el glifo";
  }
  fs::remove_all(dir);
}

// Sin las genéricas del sistema (un prefijo de Wine con solo las DejaVu, por
// ejemplo) las hacen las de su clase según la tabla OS/2, del peso y el
// estilo pedidos; no la primera por orden alfabético (DejaVu Math TeX Gyre,
// con remates). Cada genérica que falta se dice una vez.
TEST(MotorTexto, CarpetasSinLasGenericasDelSistema) {
  Registro reg;
  auto carpetas = fuentes_de_carpetas({"/usr/share/fonts/truetype/dejavu"}, {"Segoe UI", "Consolas", {}});
  EXPECT_TRUE(reg.lineas.empty());
  auto fuente = [](std::string familia, std::uint16_t peso, d::Estilo estilo) {
    d::Fuente f;
    f.familia = std::move(familia);
    f.peso = peso;
    f.estilo = estilo;
    return f;
  };
  struct Caso {
    d::Fuente fuente;
    const char* archivo;
  };
  const Caso casos[] = {
      {fuente("sans-serif", 400, d::Estilo::Normal), "DejaVuSans.ttf"},
      {fuente("sans-serif", 700, d::Estilo::Normal), "DejaVuSans-Bold.ttf"},
      {fuente("sans-serif", 400, d::Estilo::Cursiva), "DejaVuSans-Oblique.ttf"},
      {fuente("sans-serif", 700, d::Estilo::Oblicua), "DejaVuSans-BoldOblique.ttf"},
      {fuente("monospace", 400, d::Estilo::Normal), "DejaVuSansMono.ttf"},
      {fuente("monospace", 700, d::Estilo::Normal), "DejaVuSansMono-Bold.ttf"},
      {fuente("Una que no hay", 400, d::Estilo::Normal), "DejaVuSans.ttf"},
  };
  for (const auto& c : casos) {
    auto cand = carpetas->candidatas(c.fuente);
    ASSERT_FALSE(cand.empty()) << c.fuente.familia;
    EXPECT_EQ(fs::path(cand[0].ruta).filename().string(), c.archivo)
        << c.fuente.familia << " " << c.fuente.peso << " " << int(c.fuente.estilo);
  }
  // Sin lista de respaldo, un carácter que tienen todas va a la sans-serif.
  auto resp = carpetas->respaldos(U'a', {});
  ASSERT_FALSE(resp.empty());
  EXPECT_EQ(fs::path(resp[0].ruta).filename().string(), "DejaVuSans.ttf");
  ASSERT_EQ(reg.lineas.size(), 2u);
  EXPECT_EQ(reg.lineas[0], "no está la fuente «Segoe UI»: el texto usa «DejaVu Sans»");
  EXPECT_EQ(reg.lineas[1], "no está la fuente «Consolas»: el texto usa «DejaVu Sans Mono»");
}

// Sin ninguna fuente no hay texto: se dice, con las carpetas miradas.
TEST(MotorTexto, CarpetasSinNingunaFuente) {
  const fs::path dir = fs::temp_directory_path() / ("telar-sin-fuentes-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    Registro reg;
    auto carpetas = fuentes_de_carpetas({dir.string()}, {"Segoe UI", "Consolas", {"Arial"}});
    ASSERT_EQ(reg.lineas.size(), 1u);
    EXPECT_EQ(reg.lineas[0], "no hay fuentes en " + dir.string() + ": el texto no se verá");
    EXPECT_TRUE(carpetas->candidatas({}).empty());
    EXPECT_TRUE(carpetas->respaldos(U'a', {}).empty());
    EXPECT_EQ(reg.lineas.size(), 1u) << "las consultas después no repiten nada";
  }
  fs::remove_all(dir);
}

TEST(MotorTexto, ArchivoDanadoCargadoPorElPrograma) {
  Registro reg;
  Motor m(prueba::fuentes_de_prueba());
  const fs::path p = fs::temp_directory_path() / ("telar-rota-" + std::to_string(::getpid()) + ".ttf");
  {
    std::ofstream f(p, std::ios::binary);
    f << std::string(4096, '\x7f');
  }
  EXPECT_FALSE(m.cargar_archivo(p.string()));
  ASSERT_EQ(reg.lineas.size(), 1u);
  EXPECT_NE(reg.lineas[0].find("se omite"), std::string::npos);
  EXPECT_GT(m.maquetar(clave("sigue")).ancho, 0);  // el motor sigue sirviendo
  fs::remove(p);
}

}  // namespace
}  // namespace telar::escritura
