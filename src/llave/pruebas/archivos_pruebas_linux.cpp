/*
 * Checks key files on a real disk, inside a temporary folder: encrypted keys, plain 32-byte keys,
 * the machine key that is created on first use, and the «pub» that sits beside a key. The fixture
 * supplies the folder, a passphrase and a public id, and writes private files through the
 * program's own routine. Reads of a «pub» that might block are done in a forked child with an
 * alarm. Some tests give files to another account, which Linux allows only to a privileged
 * process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "llave/archivos.hpp"
#include "tavro/ruta.hpp"
#include "tavro_windows/escritura.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro::llave {
namespace {

// The span points into the text it was given, so that text must outlive its use.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class ArchivosDeLlave : public ::testing::Test {
 protected:
  // Los archivos de prueba se escriben como los escribe el programa: privados.
  void escribir(const std::filesystem::path& p, std::string_view contenido) {
    // A failed ASSERT leaves this helper but not the test that called it; the test goes on with
    // the failure recorded.
    ASSERT_TRUE(windows::guardar_archivo(p, bytes(contenido), true).ok());
  }
  pruebas::CarpetaTemporal tmp;
  const std::string frase = "una frase bastante larga";
  // El id de una llave de administrador, como lo escribe un «pub».
  const std::array<std::uint8_t, 32> id = [] {
    // The id is the real public key of a fixed seed, not arbitrary bytes, so it can be written as
    // an id and compared after reading it back.
    std::array<std::uint8_t, 32> semilla{};
    semilla.fill(3);
    const auto publica = identidad::publica_de_semilla(semilla);
    std::array<std::uint8_t, 32> r{};
    std::copy(publica.begin(), publica.end(), r.begin());
    return r;
  }();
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
  // A wrong passphrase must be reported with this exact text, the one abrir_llave gives.
  EXPECT_EQ(descifrar_llave(ruta, bytes("otra frase larga de verdad")).error().texto(),
            "frase incorrecta o archivo dañado");

  std::array<std::uint8_t, 32> otra{};
  // The second attempt uses a different seed and the same path. It must fail, and the file must
  // still open afterwards with the first passphrase.
  auto r = cifrar_llave(ruta, otra, bytes(frase));
  ASSERT_FALSE(r.ok());
  // externo() gives the outer message without its cause, so the comparison does not depend on the
  // system's own wording.
  EXPECT_EQ(r.error().externo().texto, "no se pudo crear " + texto_de_ruta(ruta));
  EXPECT_TRUE(descifrar_llave(ruta, bytes(frase)).ok()) << "la llave original sigue intacta";

  auto falta = descifrar_llave(tmp / "no-existe.llave", bytes(frase));
  ASSERT_FALSE(falta.ok());
  EXPECT_EQ(falta.error().externo().texto, "no se pudo leer " + texto_de_ruta(tmp / "no-existe.llave"));
}

TEST_F(ArchivosDeLlave, CifradaSoloConSemillaDeTreintaYDosBytes) {
  // 31 and 33 sit on either side of the valid length; 0 and 64 cover an empty seed and one of
  // double length.
  for (const std::size_t largo : {0u, 31u, 32u, 33u, 64u}) {
    SCOPED_TRACE(largo);
    const std::vector<std::uint8_t> semilla(largo, 0x5A);
    const auto ruta = tmp / ("semilla" + std::to_string(largo) + ".llave");
    auto r = cifrar_llave(ruta, semilla, bytes(frase));
    if (largo == 32) {
      ASSERT_TRUE(r.ok()) << r.error().texto();
      auto abierta = descifrar_llave(ruta, bytes(frase));
      ASSERT_TRUE(abierta.ok()) << abierta.error().texto();
      EXPECT_EQ(std::vector<std::uint8_t>(abierta->bytes().begin(), abierta->bytes().end()), semilla);
      continue;
    }
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), "la semilla de una llave tiene 32 bytes, no " + std::to_string(largo));
    // The seed is refused before the path is touched, so a failed call leaves nothing behind to
    // block a later one.
    EXPECT_FALSE(std::filesystem::exists(ruta)) << "no deja un archivo a medias";
  }
}

TEST_F(ArchivosDeLlave, PlanaDeTreintaYDosBytes) {
  // One byte less and one byte more than a valid key; the message names the file.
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
  // The test does not create `datos`, so the first call has to manage with a missing folder.
  const auto ruta = tmp / "datos/llave";
  auto primera = llave_de_equipo(ruta);
  ASSERT_TRUE(primera.ok()) << primera.error().texto();
  EXPECT_TRUE(primera->nueva);
  auto segunda = llave_de_equipo(ruta);
  ASSERT_TRUE(segunda.ok());
  EXPECT_FALSE(segunda->nueva);
  // The second call must return the stored seed; a fresh one would change the machine's identity.
  EXPECT_TRUE(std::equal(primera->semilla.bytes().begin(), primera->semilla.bytes().end(), segunda->semilla.data()));

  // Un archivo de otro tamaño o de otra cuenta no se sustituye por una llave nueva.
  const auto mala = tmp / "mala";
  escribir(mala, "corta");
  EXPECT_FALSE(llave_de_equipo(mala).ok());
  // Still the 5 bytes of "corta": the bad file was neither replaced nor extended.
  EXPECT_EQ(std::filesystem::file_size(mala), 5u);
  const auto ajena = tmp / "ajena";
  escribir(ajena, std::string(32, 'a'));
  // The content is a valid 32 bytes, so the owner is the one thing left to refuse. The change of
  // owner needs privileges, and without them the test stops here.
  ASSERT_EQ(::chown(ajena.c_str(), 12345, 12345), 0);
  auto r = llave_de_equipo(ajena);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().texto().find("pertenece a otra cuenta"), std::string::npos) << r.error().texto();
}

TEST_F(ArchivosDeLlave, ArchivoPub) {
  // The `.llave` ending is replaced; a name without it just gains `.pub`.
  EXPECT_EQ(ruta_publica("/x/admin.llave"), "/x/admin.pub");
  EXPECT_EQ(ruta_publica("/x/admin"), "/x/admin.pub");

  const auto llave = tmp / "admin.llave";
  const auto pub = tmp / "admin.pub";
  const std::string linea = identidad::id_completo(id);
  // Lo que se lee de un «pub» con `contenido`; nada si no dice una llave.
  auto leer_con = [&](const std::string& contenido) -> std::optional<std::array<std::uint8_t, 32>> {
    // The temporary stream is destroyed at the end of this statement, so the content is on file
    // before it is read.
    std::ofstream(pub, std::ios::trunc) << contenido;
    auto r = leer_llave_publica(llave);
    EXPECT_TRUE(r.ok()) << r.error().texto();
    return r.ok() ? *r : std::nullopt;
  };
  // The «pub» is already correct here and the key file does not exist yet, so this check has to
  // come before the next line creates it.
  EXPECT_EQ(leer_con("  " + linea + "\n"), std::nullopt) << "sin la llave a su lado no vale";
  // These 108 bytes are not a real image: reading the «pub» needs the key file to be there, not to
  // be openable.
  escribir(llave, std::string(108, 'x'));
  EXPECT_EQ(leer_con("  " + linea + "\n"), id);
  // Otras cuentas pueden leerlo: no es secreto.
  ASSERT_EQ(::chmod(pub.c_str(), 0644), 0);
  // The padding brings the file to 255 bytes in total, and the blanks around the id are ignored.
  // Rewriting the file keeps the 0644 mode set above.
  EXPECT_EQ(leer_con(linea + std::string(255 - linea.size(), ' ')), id) << "255 bytes aún valen";
  EXPECT_EQ(leer_con("no es un id\n"), std::nullopt);

  // One byte past the limit. This is an error and not an absent value, so it does not go through
  // leer_con, which expects a successful read.
  std::ofstream(pub, std::ios::trunc) << linea << std::string(256 - linea.size(), ' ');
  auto grande = leer_llave_publica(llave);
  ASSERT_FALSE(grande.ok()) << "256 bytes es demasiado";
  EXPECT_EQ(grande.error().texto(), texto_de_ruta(pub) + " es demasiado grande");

  std::filesystem::remove(pub);
  auto falta = leer_llave_publica(llave);
  EXPECT_TRUE(falta.ok() && !falta->has_value()) << "sin «pub» no hay llave, ni error";

  // The «pub» is valid and the link leads to an existing key file, so the link itself is what
  // makes the result empty.
  std::ofstream(tmp / "otra.pub") << linea << "\n";
  std::filesystem::create_symlink(llave, tmp / "otra.llave");
  auto enlazada = leer_llave_publica(tmp / "otra.llave");
  EXPECT_TRUE(enlazada.ok() && !enlazada->has_value()) << "la llave es un enlace";
}

// Lo que dejó `leer_llave_publica` en un hijo con plazo.
struct LecturaEnHijo {
  bool a_tiempo = false;  // el hijo acabó antes de que lo matara la alarma
  bool ok = false;
  // Text of the error received from the child; empty when the read succeeded.
  std::string error;
};

// Una lectura que se quedara esperando (en una FIFO) no cuelga la prueba: la
// alarma mata al hijo y la prueba falla.
LecturaEnHijo leer_en_hijo(const std::filesystem::path& llave) {
  int tubo[2];
  // The default result has `a_tiempo` false, so a failure to set up the child also fails the test.
  if (::pipe(tubo) != 0) return {};
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    ::close(tubo[0]);
    ::alarm(10);
    auto r = leer_llave_publica(llave);
    const std::string texto = r.ok() ? "" : r.error().texto();
    const bool escrito = ::write(tubo[1], texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
    // Exit code 1 is a successful read, 0 a read that returned an error, and 2 an error text that
    // could not be sent whole. _Exit ends the child at once, without running exit handlers or
    // flushing buffers inherited from the test process.
    std::_Exit(escrito ? (r.ok() ? 1 : 0) : 2);
  }
  ::close(tubo[1]);
  LecturaEnHijo l;
  char trozo[256];
  // Reads until end of file, which arrives because the parent has already closed its own writing
  // end; otherwise this loop would never finish. It also ends at once if fork failed, since nobody
  // holds that end.
  for (ssize_t n; (n = ::read(tubo[0], trozo, sizeof trozo)) > 0;) l.error.append(trozo, static_cast<std::size_t>(n));
  ::close(tubo[0]);
  int estado = 0;
  if (hijo < 0 || ::waitpid(hijo, &estado, 0) != hijo) return {};
  // A child killed by the alarm has not exited normally, so WIFEXITED is false. Code 2 is counted
  // as a failure here too.
  l.a_tiempo = WIFEXITED(estado) && WEXITSTATUS(estado) != 2;
  l.ok = WIFEXITED(estado) && WEXITSTATUS(estado) == 1;
  return l;
}

TEST_F(ArchivosDeLlave, PubQueNoEsUnArchivoNormalEsUnError) {
  // Un «pub» de verdad en otra carpeta, al que apunta el enlace.
  std::filesystem::create_directory(tmp / "fuera");
  std::ofstream(tmp / "fuera/admin.pub") << identidad::id_completo(id) << "\n";
  struct Caso {
    const char* nombre;
    // Creates the odd object at the path where the «pub» is expected.
    std::function<void(const std::filesystem::path&)> poner;
    // Ending of the expected message, after the path.
    const char* error;
  };
  const Caso casos[] = {
      {"fifo", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, " no es un archivo normal"},
      {"enlace", [&](const auto& p) { std::filesystem::create_symlink(tmp / "fuera/admin.pub", p); }, " es un enlace"},
      {"carpeta", [](const auto& p) { std::filesystem::create_directory(p); }, " no es un archivo normal"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto llave = tmp / (std::string(c.nombre) + ".llave");
    // The key itself is a normal file, so the refusal can come only from the «pub».
    escribir(llave, std::string(108, 'x'));
    const auto pub = ruta_publica(llave);
    c.poner(pub);
    // Opening a FIFO for reading normally waits for a writer, and here there is none.
    const auto l = leer_en_hijo(llave);
    ASSERT_TRUE(l.a_tiempo) << "la lectura se quedó esperando";
    ASSERT_FALSE(l.ok);
    const std::string ruta = texto_de_ruta(pub);
    // The path appears twice: once in the outer message and once in its cause.
    EXPECT_EQ(l.error, "no se pudo abrir " + ruta + ": " + ruta + c.error);
  }
}

}  // namespace
}  // namespace tavro::llave
