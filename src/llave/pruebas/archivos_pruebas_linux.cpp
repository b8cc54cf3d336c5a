#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "llave/archivos.hpp"
#include "tavro/ruta.hpp"
#include "tavro_windows/escritura.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro::llave {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class ArchivosDeLlave : public ::testing::Test {
 protected:
  // Los archivos de prueba se escriben como los escribe el programa: privados.
  void escribir(const std::filesystem::path& p, std::string_view contenido) {
    ASSERT_TRUE(windows::guardar_archivo(p, bytes(contenido), true).ok());
  }
  pruebas::CarpetaTemporal tmp;
  const std::string frase = "una frase bastante larga";
};

TEST_F(ArchivosDeLlave, CifradaSeAbreConSuFraseYNoSeReemplaza) {
  std::array<std::uint8_t, 32> semilla{};
  semilla.fill(0x42);
  const auto ruta = tmp / "raiz.llave";
  ASSERT_TRUE(cifrar_llave(ruta, semilla, bytes(frase)).ok());
  EXPECT_EQ(std::filesystem::file_size(ruta), 108u);
  auto abierta = descifrar_llave(ruta, bytes(frase));
  ASSERT_TRUE(abierta.ok()) << abierta.error().texto();
  EXPECT_TRUE(std::equal(semilla.begin(), semilla.end(), abierta->data()));
  EXPECT_EQ(descifrar_llave(ruta, bytes("otra frase larga de verdad")).error().texto(),
            "frase incorrecta o archivo dañado");

  std::array<std::uint8_t, 32> otra{};
  auto r = cifrar_llave(ruta, otra, bytes(frase));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().externo().texto, "no se pudo crear " + texto_de_ruta(ruta));
  EXPECT_TRUE(descifrar_llave(ruta, bytes(frase)).ok()) << "la llave original sigue intacta";

  auto falta = descifrar_llave(tmp / "no-existe.llave", bytes(frase));
  ASSERT_FALSE(falta.ok());
  EXPECT_EQ(falta.error().externo().texto, "no se pudo leer " + texto_de_ruta(tmp / "no-existe.llave"));
}

TEST_F(ArchivosDeLlave, PlanaDeTreintaYDosBytes) {
  for (std::size_t largo : {31u, 33u}) {
    const auto ruta = tmp / ("llave" + std::to_string(largo));
    escribir(ruta, std::string(largo, 'k'));
    EXPECT_EQ(leer_llave_plana(ruta).error().texto(), texto_de_ruta(ruta) + " no contiene una llave válida");
  }
  const auto ruta = tmp / "llave";
  escribir(ruta, std::string(32, 'k'));
  auto r = leer_llave_plana(ruta);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->size(), 32u);
}

TEST_F(ArchivosDeLlave, LlaveDeEquipoSoloSeCreaSiFalta) {
  const auto ruta = tmp / "datos/llave";
  auto primera = llave_de_equipo(ruta);
  ASSERT_TRUE(primera.ok()) << primera.error().texto();
  EXPECT_TRUE(primera->nueva);
  auto segunda = llave_de_equipo(ruta);
  ASSERT_TRUE(segunda.ok());
  EXPECT_FALSE(segunda->nueva);
  EXPECT_TRUE(std::equal(primera->semilla.bytes().begin(), primera->semilla.bytes().end(), segunda->semilla.data()));

  // Un archivo de otro tamaño o de otra cuenta no se sustituye por una llave nueva.
  const auto mala = tmp / "mala";
  escribir(mala, "corta");
  EXPECT_FALSE(llave_de_equipo(mala).ok());
  EXPECT_EQ(std::filesystem::file_size(mala), 5u);
  const auto ajena = tmp / "ajena";
  escribir(ajena, std::string(32, 'a'));
  ASSERT_EQ(::chown(ajena.c_str(), 12345, 12345), 0);
  auto r = llave_de_equipo(ajena);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().texto().find("pertenece a otra cuenta"), std::string::npos) << r.error().texto();
}

TEST_F(ArchivosDeLlave, ArchivoPub) {
  EXPECT_EQ(ruta_publica("/x/admin.llave"), "/x/admin.pub");
  EXPECT_EQ(ruta_publica("/x/admin"), "/x/admin.pub");

  std::array<std::uint8_t, 32> semilla{};
  semilla.fill(3);
  const auto publica = identidad::publica_de_semilla(semilla);
  std::array<std::uint8_t, 32> id{};
  std::copy(publica.begin(), publica.end(), id.begin());
  const auto llave = tmp / "admin.llave";
  std::ofstream(tmp / "admin.pub") << "  " << identidad::id_completo(id) << "\n";
  EXPECT_FALSE(leer_llave_publica(llave).has_value()) << "sin la llave a su lado no vale";
  escribir(llave, std::string(108, 'x'));
  EXPECT_EQ(leer_llave_publica(llave), id);

  std::ofstream(tmp / "admin.pub") << identidad::id_completo(id) << std::string(300, ' ');
  EXPECT_FALSE(leer_llave_publica(llave).has_value()) << "300 bytes es demasiado";
  std::ofstream(tmp / "admin.pub") << "no es un id\n";
  EXPECT_FALSE(leer_llave_publica(llave).has_value());

  std::ofstream(tmp / "otra.pub") << identidad::id_completo(id) << "\n";
  std::filesystem::create_symlink(llave, tmp / "otra.llave");
  EXPECT_FALSE(leer_llave_publica(tmp / "otra.llave").has_value()) << "la llave es un enlace";
}

}  // namespace
}  // namespace tavro::llave
