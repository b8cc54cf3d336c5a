// La clave `api` de la configuración y lo que da cada archivo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "panel/configuracion_del_panel.hpp"
#include "panel/linea_de_ordenes.hpp"
#include "panel/sistema_del_panel.hpp"

namespace panel {
namespace {

// Each text goes straight through api_del_texto. nullopt means no line set the key; an empty
// string means the key was written with nothing after the equals sign. The two must stay apart,
// because the file test below expects different pipes for them.
TEST(ConfiguracionDelPanel, LaClaveApi) {
  struct Caso {
    const char* texto;
    std::optional<std::string> api;
  };
  // The last `api` wins, so a then b gives b. A line is cut at its first #, so x#y leaves x, and
  // split at its first =, so a=b stays whole as a value. Trimming covers U+00A0 and U+3000 too,
  // and a last line without a newline still counts.
  const Caso casos[] = {
      {"", std::nullopt},
      {"api = a\napi = b # comentario\n", "b"},
      {"API = a\n", std::nullopt},
      {"api\n", std::nullopt},
      {"api =\n", ""},
      {"  api\t=  \\\\.\\pipe\\otra  \r\n", "\\\\.\\pipe\\otra"},
      {"# api = a\n", std::nullopt},
      {"directorio = x\nsin igual\napi = c\nhosts = no", "c"},
      {"api = a=b\n", "a=b"},
      {"\u00A0api = u\u3000\n", "u"},
      {"api = x#y", "x"},
  };
  for (const auto& c : casos) EXPECT_EQ(api_del_texto(c.texto), c.api) << c.texto;
}

class Archivos : public ::testing::Test {
 protected:
  void SetUp() override {
    carpeta_ = std::filesystem::temp_directory_path() /
               ("panel-config-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(carpeta_);
  }
  void TearDown() override { std::filesystem::remove_all(carpeta_); }
  std::string escribir(const std::string& nombre, const std::string& datos) {
    const auto r = carpeta_ / nombre;
    // Binary mode keeps newlines and odd bytes as given. The temporary stream closes at the end of
    // this statement, so the file is complete before its path is returned.
    std::ofstream(r, std::ios::binary) << datos;
    return r.string();
  }
  std::filesystem::path carpeta_;
};

TEST_F(Archivos, LaTuberiaDeCadaArchivo) {
  const std::string omision = arranque::tuberia_por_omision();
  using V = std::variant<std::string, ErrorDeConfiguracion>;
  // Comparing whole variants checks the alternative as well as the text. A missing file and one
  // without the key both give the default, but `api =` gives an empty pipe.
  EXPECT_EQ(tuberia_de_configuracion((carpeta_ / "no-existe").string()), V(omision));
  EXPECT_EQ(tuberia_de_configuracion(escribir("sin-api", "hosts = no\n")), V(omision));
  EXPECT_EQ(tuberia_de_configuracion(escribir("con-api", "api = /tmp/otra.sock\n")), V(std::string("/tmp/otra.sock")));
  EXPECT_EQ(tuberia_de_configuracion(escribir("vacia", "api =\n")), V(std::string()));

  // 0xFF never appears in UTF-8, so this file is read without trouble and then refused before a
  // line is parsed.
  const std::string mala = escribir("mala", "api = \xff\xfe\n");
  auto r = tuberia_de_configuracion(mala);
  ASSERT_TRUE(std::holds_alternative<ErrorDeConfiguracion>(r));
  EXPECT_EQ(std::get<ErrorDeConfiguracion>(r).texto, "No se pudo leer " + mala + ": no es texto UTF-8.");

  // Una carpeta en su lugar: el texto del sistema entre la ruta y el punto.
  r = tuberia_de_configuracion(carpeta_.string());
  ASSERT_TRUE(std::holds_alternative<ErrorDeConfiguracion>(r));
  const std::string& t = std::get<ErrorDeConfiguracion>(r).texto;
  EXPECT_EQ(t.rfind("No se pudo leer " + carpeta_.string() + ": ", 0), 0u) << t;
  EXPECT_EQ(t.back(), '.');
  EXPECT_GT(t.size(), ("No se pudo leer " + carpeta_.string() + ": .").size());
}

TEST(LineaDeOrdenes, Tabla) {
  using T = OrdenDelPanel::Tipo;
  using A = std::vector<std::string>;
  struct Caso {
    A argumentos;
    OrdenDelPanel orden;
  };
  // Arguments are read left to right, and the first -V or refused word decides: `-x -V` is Uso,
  // `--config a -V` is Version. --config takes the next word whatever it is, so -V can be its
  // value, and a final --config clears the earlier a.
  const Caso casos[] = {
      {{}, {T::Arrancar, std::nullopt}},
      {{"-V"}, {T::Version, std::nullopt}},
      {{"--version", "lo-que-sea"}, {T::Version, std::nullopt}},
      {{"--config", "a", "-V"}, {T::Version, std::nullopt}},
      {{"-x", "-V"}, {T::Uso, std::nullopt}},
      {{"-v"}, {T::Uso, std::nullopt}},
      {{""}, {T::Uso, std::nullopt}},
      {{"--config=a"}, {T::Uso, std::nullopt}},
      {{"--config", "a"}, {T::Arrancar, "a"}},
      {{"--config", "a", "--config", "b"}, {T::Arrancar, "b"}},
      {{"--config", "a", "--config"}, {T::Arrancar, std::nullopt}},
      {{"--config", "-V"}, {T::Arrancar, "-V"}},
      {{"--CONFIG", "a"}, {T::Uso, std::nullopt}},
  };
  for (const auto& c : casos) {
    std::string nombre;
    for (const auto& a : c.argumentos) nombre += "[" + a + "]";
    EXPECT_EQ(leer_argumentos(c.argumentos), c.orden) << nombre;
  }
}

}  // namespace
}  // namespace panel

#include "panel/principal.hpp"

namespace panel {
namespace {

TEST(ProgramaDeConsola, JuntoAlPanel) {
  const std::string nombre = arranque::nombre_del_programa();
  const std::string s(1, arranque::separador());
  // With / as separator, x/y/tavro-panel keeps x/y/ and gets the program's name; without a folder
  // or a path, the name stands alone.
  EXPECT_EQ(programa_junto_a("x" + s + "y" + s + "tavro-panel"), "x" + s + "y" + s + nombre);
  EXPECT_EQ(programa_junto_a(s + "tavro-panel"), s + nombre);
  EXPECT_EQ(programa_junto_a(std::string("tavro-panel")), nombre);
  EXPECT_EQ(programa_junto_a(std::nullopt), nombre);
}

}  // namespace
}  // namespace panel
