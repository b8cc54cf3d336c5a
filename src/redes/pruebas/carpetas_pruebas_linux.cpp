/*
 * Checks how a folder name is picked for a network and how that network is then stored on disk.
 * The first tests call elegir_carpeta on a temporary directory and look at the name and paths it
 * leaves in CarpetaDeDatos. The GuardarRed tests start from that choice plus a prepared key, call
 * guardar_red_codificada and read the disk back. Several of them block one step and check that the
 * earlier ones were undone, with the prepared key still in its place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "redes/carpeta.hpp"
#include "redes/guardar_red.hpp"
#include "redes/pruebas/utiles.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_windows/escritura.hpp"
#include "tavro/ruta.hpp"

namespace tavro::redes {
namespace {

using pruebas::bytes;
using pruebas::leer;
using pruebas::modo;
namespace fs = std::filesystem;

struct CasoCarpeta {
  const char* descripcion;
  std::string nombre;
  std::vector<std::string> existentes;
  std::string elegida;
};

// The first folder carries no number and the second is 2, so there is no base-1: numeradas("x", 3)
// gives x, x-2 and x-3, and the next free number is hasta + 1.
std::vector<std::string> numeradas(const std::string& base, int hasta) {
  std::vector<std::string> r{base};
  for (int n = 2; n <= hasta; ++n) r.push_back(base + "-" + std::to_string(n));
  return r;
}

TEST(ElegirCarpeta, CasosDelNombreYLosExistentes) {
  const std::string sesenta(60, 'a');
  // 58 letras y "-b": acortada para "-100", la base termina en "-".
  const std::string con_guion = std::string(58, 'c') + "-b";
  // The results fit in 63 characters. 60 letters plus -99 make exactly 63; -100 takes four, so the
  // base is cut to 59. For con_guion that cut leaves 58 letters and a hyphen, and the hyphen is
  // dropped as well, which avoids a double one and gives 62 characters. Names that are not
  // accepted fall back to red, which is numbered like any other when taken.
  const std::vector<CasoCarpeta> casos = {
      {"libre", "casa", {}, "casa"},
      {"siguiente número", "casa", {"casa", "casa-2"}, "casa-3"},
      {"61 caracteres", std::string(61, 'a'), {}, "red"},
      {"mayúscula", "Casa", {}, "red"},
      {"guion final", "casa-", {}, "red"},
      {"guion inicial", "-casa", {}, "red"},
      {"vacío", "", {"red"}, "red-2"},
      {"60 caracteres caben", sesenta, {}, sesenta},
      {"60 y sufijo de dos cifras", sesenta, numeradas(sesenta, 98), sesenta + "-99"},
      {"60 y sufijo de tres cifras", sesenta, numeradas(sesenta, 99), std::string(59, 'a') + "-100"},
      {"sin guion antes del número", con_guion, numeradas(con_guion, 99), std::string(58, 'c') + "-100"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.descripcion);
    tavro::pruebas::CarpetaTemporal tmp;
    for (const auto& e : caso.existentes) fs::create_directories(tmp.ruta() / "redes" / e);
    auto c = CarpetaDeDatos::con_directorio(tmp.ruta());
    ASSERT_TRUE(elegir_carpeta(c, caso.nombre).ok());
    ASSERT_TRUE(c.red.has_value());
    EXPECT_EQ(*c.red, caso.elegida);
    EXPECT_TRUE(carpeta_valida(*c.red));
    // Las rutas de la red apuntan a la carpeta nueva, la llave a la preparada.
    EXPECT_EQ(c.estado, tmp.ruta() / "redes" / caso.elegida / "estado");
    EXPECT_EQ(c.raiz, tmp.ruta() / "redes" / caso.elegida / "raiz.llave");
    EXPECT_EQ(c.llave, tmp.ruta() / "llave");
    // Choosing only fixes the name and the paths; the folder is not created until the network is
    // saved.
    EXPECT_FALSE(fs::exists(tmp.ruta() / "redes" / caso.elegida));
  }
}

TEST(ElegirCarpeta, TodoCandidatoEsUnNombreValido) {
  // The bases make the cut fall in different places: with 57 letters and -ab, the suffix -1000
  // leaves room for 58 characters, so the cut base ends in a hyphen. UINT64_MAX has 20 digits, so
  // its suffix takes 21 of the 63 characters.
  for (const std::string& base : {std::string(60, 'z'), std::string(57, 'z') + "-ab", std::string("a-b"),
                                 std::string("x")}) {
    for (std::uint64_t n : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{99}, std::uint64_t{100},
                            std::uint64_t{1000}, std::uint64_t{123456789}, UINT64_MAX}) {
      const auto candidato = candidato_de_carpeta(base, n);
      EXPECT_TRUE(carpeta_valida(candidato)) << candidato;
    }
  }
}

TEST(ElegirCarpeta, UnEnlaceRotoOcupaElNombre) {
  tavro::pruebas::CarpetaTemporal tmp;
  fs::create_directories(tmp.ruta() / "redes");
  fs::create_symlink(tmp.ruta() / "no-existe", tmp.ruta() / "redes" / "casa");
  auto c = CarpetaDeDatos::con_directorio(tmp.ruta());
  ASSERT_TRUE(elegir_carpeta(c, "casa").ok());
  // fs::exists follows links and would report casa as free, so the choice has to look at the entry
  // itself.
  EXPECT_EQ(c.red, "casa-2");
}

TEST(ElegirCarpeta, FalloAlVerSiExiste) {
  tavro::pruebas::CarpetaTemporal tmp;
  // Un componente de 300 bytes: el sistema no puede examinar la ruta.
  auto c = CarpetaDeDatos::con_directorio(tmp.ruta() / std::string(300, 'x'));
  // A name over the 255 bytes that Linux file systems usually allow gives an error other than "not
  // found". It must not be taken as a free name, so c.red stays unset.
  auto r = elegir_carpeta(c, "casa");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().externo().texto,
            "no se pudo ver si existe " + texto_de_ruta(c.directorio / "redes" / "casa"));
  EXPECT_FALSE(c.red.has_value());
}

// Una carpeta de datos con una llave preparada y la red «casa» elegida.
class GuardarRed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(windows::guardar_archivo(preparada(), bytes(llave_), false).ok());
    // This needs no existing folder: redes/casa is still absent when each test body begins.
    ASSERT_TRUE(elegir_carpeta(c, "casa").ok());
  }
  fs::path preparada() const { return tmp.ruta() / "llave"; }
  fs::path carpeta() const { return tmp.ruta() / "redes" / "casa"; }
  // Tras un fallo, todo está como antes de llamar.
  void nada_cambio(bool carpeta_existia) const {
    EXPECT_EQ(leer(preparada()), llave_);
    EXPECT_FALSE(fs::exists(tmp.ruta() / "activa"));
    EXPECT_FALSE(fs::exists(carpeta() / "estado"));
    EXPECT_EQ(fs::exists(carpeta()), carpeta_existia);
    EXPECT_EQ(c.llave, preparada());
  }

  tavro::pruebas::CarpetaTemporal tmp;
  CarpetaDeDatos c = CarpetaDeDatos::con_directorio(tmp.ruta());
  const std::string llave_ = std::string(32, 'k');
};

TEST_F(GuardarRed, GuardaElEstadoMueveLaLlaveYActivaLaRed) {
  ASSERT_TRUE(guardar_red_codificada(c, bytes("estado")).ok());
  EXPECT_EQ(leer(carpeta() / "estado"), "estado");
  EXPECT_EQ(leer(carpeta() / "llave"), llave_);
  EXPECT_FALSE(fs::exists(preparada()));
  EXPECT_EQ(leer(tmp.ruta() / "activa"), "casa");
  EXPECT_EQ(modo(carpeta()), 0700u);
  EXPECT_EQ(modo(carpeta() / "estado"), 0600u);
  EXPECT_EQ(modo(tmp.ruta() / "activa"), 0600u);
  EXPECT_EQ(c.llave, carpeta() / "llave");
}

TEST_F(GuardarRed, SinRedPreparada) {
  // Clears the network that SetUp had chosen, so saving has no target folder.
  c.fijar_red_activa(std::nullopt);
  auto r = guardar_red_codificada(c, bytes("estado"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "no hay una red preparada");
}

TEST_F(GuardarRed, LlavePreparadaAusenteOEnlaceNoEscribeNada) {
  const auto otra = tmp.ruta() / "otra";
  ASSERT_TRUE(windows::guardar_archivo(otra, bytes("ajena"), false).ok());
  struct Caso {
    const char* descripcion;
    void (*preparar)(const fs::path& preparada, const fs::path& otra);
    std::string causa;
  };
  const std::vector<Caso> casos = {
      {"ausente", [](const fs::path& p, const fs::path&) { fs::remove(p); }, " no existe"},
      {"enlace", [](const fs::path& p, const fs::path& o) {
         fs::remove(p);
         fs::create_symlink(o, p);
       }, " es un enlace"},
      {"carpeta", [](const fs::path& p, const fs::path&) {
         fs::remove(p);
         fs::create_directory(p);
       }, " no es un archivo normal"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.descripcion);
    caso.preparar(preparada(), otra);
    auto r = guardar_red_codificada(c, bytes("estado"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), "no se pudo guardar la llave del equipo: " + texto_de_ruta(preparada()) + caso.causa);
    EXPECT_FALSE(fs::exists(carpeta()));
    EXPECT_FALSE(fs::exists(tmp.ruta() / "activa"));
    EXPECT_EQ(leer(otra), "ajena");
    // fs::remove copes with the three leftovers: nothing there, the link without touching its
    // target, and an empty directory. The key is then written again so the next case starts from
    // the same point.
    fs::remove(preparada());
    ASSERT_TRUE(windows::guardar_archivo(preparada(), bytes(llave_), false).ok());
  }
}

TEST_F(GuardarRed, FalloAlEscribirElEstadoNoDejaCarpeta) {
  // "redes" es un archivo: la carpeta de la red no se puede crear.
  ASSERT_TRUE(windows::guardar_archivo(tmp.ruta() / "redes", bytes("x"), false).ok());
  // SetUp chose casa before redes became a file, so the obstacle is only met when saving.
  auto r = guardar_red_codificada(c, bytes("estado"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().externo().texto, "no se pudo crear " + texto_de_ruta(carpeta()));
  EXPECT_EQ(leer(preparada()), llave_);
  EXPECT_FALSE(fs::exists(tmp.ruta() / "activa"));
}

TEST_F(GuardarRed, LlaveYaEnLaCarpetaNoSeReemplazaYElEstadoSeDeshace) {
  // Otra llave ya está en la carpeta (y con ella un estado anterior): el
  // movimiento falla sin pisarla y el estado vuelve a ser el de antes.
  ASSERT_TRUE(windows::guardar_archivo(carpeta() / "llave", bytes("la de antes"), false).ok());
  ASSERT_TRUE(windows::guardar_archivo(carpeta() / "estado", bytes("estado de antes"), true).ok());
  auto r = guardar_red_codificada(c, bytes("estado nuevo"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().externo().texto, "no se pudo guardar la llave del equipo");
  EXPECT_EQ(leer(carpeta() / "llave"), "la de antes");
  EXPECT_EQ(leer(carpeta() / "estado"), "estado de antes");
  EXPECT_EQ(leer(preparada()), llave_);
  EXPECT_FALSE(fs::exists(tmp.ruta() / "activa"));

  // The same obstacle without an earlier state: undoing now means removing the new file, not
  // restoring an old one. The folder stays, since it still holds the other key. The call can be
  // repeated because the first failure left the prepared key in place.
  fs::remove(carpeta() / "estado");
  r = guardar_red_codificada(c, bytes("estado nuevo"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(leer(carpeta() / "llave"), "la de antes");
  EXPECT_FALSE(fs::exists(carpeta() / "estado"));
  EXPECT_EQ(leer(preparada()), llave_);
}

TEST_F(GuardarRed, FalloAlActivarDevuelveLaLlaveYQuitaLaRed) {
  // "activa" es una carpeta no vacía: el reemplazo final falla.
  fs::create_directories(tmp.ruta() / "activa" / "dentro");
  // The mark comes last, so this failure has to undo both earlier steps: the key goes back with
  // mode 0600, and the folder with the state is removed.
  auto r = guardar_red_codificada(c, bytes("estado"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().externo().texto, "no se pudo escribir " + texto_de_ruta(tmp.ruta() / "activa"));
  EXPECT_EQ(leer(preparada()), llave_);
  EXPECT_EQ(modo(preparada()), 0600u);
  EXPECT_FALSE(fs::exists(carpeta()));
  EXPECT_EQ(c.llave, preparada());
  // Arreglado el obstáculo, el mismo equipo puede guardar la red.
  fs::remove_all(tmp.ruta() / "activa");
  // c is reused without calling elegir_carpeta again: the failure kept the chosen network and left
  // c.llave on the prepared key.
  ASSERT_TRUE(guardar_red_codificada(c, bytes("estado")).ok());
  EXPECT_EQ(leer(carpeta() / "llave"), llave_);
}

}  // namespace
}  // namespace tavro::redes
