/*
 * Checks which key files may sign for a network, and with which exit code the others are refused.
 * The fixture builds a network state with one valid and one expired administrator, seals keys into
 * a temporary folder and loads them at the fixed time T. The passphrase comes from a source that
 * counts requests, which shows whether a file was rejected before asking for it. Exit codes tell
 * the cases apart: 3 for no usable file, 2 for a key without authority, 1 for a wrong passphrase.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "llave/firmante.hpp"
#include "llave/llave_cifrada.hpp"
#include "tavro/ruta.hpp"
#include "tavro_windows/escritura.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro::llave {
namespace {

namespace fs = std::filesystem;
using namespace identidad::prueba;

const std::string FRASE = "una frase bastante larga";

Secreto secreto(const std::string& s) {
  return Secreto(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

// Da siempre la misma frase por `TAVRO_FRASE` y cuenta cuántas veces se pidió.
struct FraseFija final : FuentesFrase {
  // Can be changed by a test to supply a wrong passphrase.
  std::string frase = FRASE;
  // Shared by the variable and the question, so zero means that neither was used.
  int pedidas = 0;
  bool por_stdin() override { return false; }
  Resultado<std::optional<Secreto>> linea_stdin() override { return std::optional<Secreto>{}; }
  std::optional<Secreto> variable() override {
    ++pedidas;
    return secreto(frase);
  }
  Resultado<Secreto> preguntar(std::string_view) override {
    ++pedidas;
    return Error::mensaje("no se pregunta en las pruebas");
  }
};

// Una red con un administrador vigente (llave 2) y otro vencido hace más de
// 300 s (llave 3).
class Firmante : public ::testing::Test {
 protected:
  void SetUp() override {
    // The network's own declaration goes first; the administrators that follow are signed by its
    // root.
    ASSERT_TRUE(estado.aplicar_declaracion(r.doc(), T).ok());
    ASSERT_TRUE(*estado.aplicar_declaracion(firmar(identidad::TipoDeclaracion::admin, r.admin(llaves(2)), r.raiz), T));
    auto vencido = r.admin(llaves(3));
    // One second beyond the 300 s. The state still accepts the declaration, so this administrator
    // is known but expired, unlike one never declared.
    vencido.caduca = T - 301;
    ASSERT_TRUE(*estado.aplicar_declaracion(firmar(identidad::TipoDeclaracion::admin, vencido, r.raiz), T));
  }
  // Cifrada con parámetros Argon2 mínimos, para que las pruebas vayan rápido.
  fs::path llave(const std::string& nombre, const Llaves& l) {
    // Salt and nonce are fixed at zero, so a given seed always produces the same image here.
    std::array<std::uint8_t, 40> azar{};
    auto imagen = sellar_llave(l.semilla, secreto(FRASE).bytes(), ParametrosArgon2{8, 1, 1}, azar);
    EXPECT_TRUE(imagen.ok());
    const auto ruta = tmp / nombre;
    EXPECT_TRUE(windows::guardar_archivo(ruta, *imagen, false).ok());
    return ruta;
  }
  Resultado<Secreto> cargar(const fs::path& ruta) { return cargar_llave_firmante(estado, ruta, fuentes, T); }

  tavro::pruebas::CarpetaTemporal tmp;
  RedDePrueba r;
  // Initialised from `r`, so it must stay declared after it.
  identidad::EstadoRed estado = r.vacio();
  FraseFija fuentes;
};

TEST_F(Firmante, SinArchivoDeLlaveCodigo3SinPedirLaFrase) {
  // The link below points to a key that would load by its own path, so being a link is the only
  // reason to refuse it.
  const auto buena = llave("raiz.llave", r.raiz);
  fs::create_directory(tmp / "carpeta.llave");
  fs::create_symlink(buena, tmp / "enlace.llave");
  for (const auto* nombre : {"falta.llave", "carpeta.llave", "enlace.llave"}) {
    SCOPED_TRACE(nombre);
    auto e = cargar(tmp / nombre);
    ASSERT_FALSE(e.ok());
    // A folder and a link get the same message as a missing file.
    EXPECT_EQ(e.error().texto(),
              "este equipo no tiene la llave para firmar (" + texto_de_ruta(tmp / nombre) + " no existe)");
    EXPECT_EQ(estado_de_salida(e.error(), true), 3u);
  }
  // All three were rejected before the passphrase was requested.
  EXPECT_EQ(fuentes.pedidas, 0);
}

TEST_F(Firmante, LaRaizYUnAdminVigenteFirman) {
  for (const auto& [nombre, l] : {std::pair{"raiz.llave", r.raiz}, std::pair{"admin.llave", llaves(2)}}) {
    SCOPED_TRACE(nombre);
    auto e = cargar(llave(nombre, l));
    ASSERT_TRUE(e.ok()) << e.error().texto();
    EXPECT_TRUE(std::equal(l.semilla.begin(), l.semilla.end(), e->data()));
  }
  // One request for each key loaded.
  EXPECT_EQ(fuentes.pedidas, 2);
}

TEST_F(Firmante, NiRaizNiAdminVigenteCodigo2) {
  // Both files are sealed with the right passphrase, so the refusal comes from the network state:
  // key 9 was never declared and key 3 has expired.
  for (const auto& [nombre, l] : {std::pair{"ajena.llave", llaves(9)}, std::pair{"vencida.llave", llaves(3)}}) {
    SCOPED_TRACE(nombre);
    const auto ruta = llave(nombre, l);
    auto e = cargar(ruta);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().texto(),
              "la llave " + texto_de_ruta(ruta) + " no es la raíz de esta red ni un administrador vigente");
    EXPECT_EQ(estado_de_salida(e.error(), true), 2u);
  }
}

TEST_F(Firmante, FraseIncorrectaYArchivoNoProtegido) {
  const auto ruta = llave("raiz.llave", r.raiz);
  fuentes.frase = "otra frase también larga";
  auto e = cargar(ruta);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(estado_de_salida(e.error(), true), 1u);
  // With the right passphrase back in place, the refusals below can come only from the owner or
  // the permissions.
  fuentes.frase = FRASE;
  // De otra cuenta, o legible por otros: no se abre aunque la frase sea buena.
  const auto ajena = llave("ajena.llave", r.raiz);
  ASSERT_EQ(::chown(ajena.c_str(), 12345, 12345), 0);
  const auto abierta = llave("abierta.llave", r.raiz);
  fs::permissions(abierta, fs::perms::others_read, fs::perm_options::add);
  for (const auto& ruta_mala : {ajena, abierta}) {
    auto m = cargar(ruta_mala);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error().externo().texto, "no se pudo leer " + texto_de_ruta(ruta_mala));
  }
}

}  // namespace
}  // namespace tavro::llave
