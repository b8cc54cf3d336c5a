/*
 * Exercises file saving against a real temporary folder, looking at contents, permissions and
 * leftovers after success and after failure. The last argument of the save chooses between
 * replacing the destination through a temporary file and creating it only if absent. The
 * temporary's path depends on the destination and the process id, so the tests can compute it and
 * look for remains.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::windows {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string leer(const std::filesystem::path& p) { return pruebas::leer_todo(p); }

unsigned modo(const std::filesystem::path& p) {
  // Zeroed first, so a failed lstat gives mode 0 and the comparison with 0600 or 0700 fails. The
  // mask drops the file type and keeps the permission bits.
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

class GuardarArchivo : public ::testing::Test {
 protected:
  pruebas::CarpetaTemporal tmp;
};

TEST_F(GuardarArchivo, CreaCarpetasYArchivoPrivados) {
  const auto destino = tmp / "a/b/estado";
  ASSERT_TRUE(guardar_archivo(destino, bytes("uno"), true).ok());
  EXPECT_EQ(leer(destino), "uno");
  EXPECT_EQ(modo(destino), 0600u);
  EXPECT_EQ(modo(tmp / "a"), 0700u);
  EXPECT_EQ(modo(tmp / "a/b"), 0700u);
  EXPECT_FALSE(std::filesystem::exists(ruta_temporal(destino, sistema::id_de_proceso())));
}

TEST_F(GuardarArchivo, AtomicoReemplazaYNuevoNoReemplaza) {
  const auto destino = tmp / "estado";
  ASSERT_TRUE(guardar_archivo(destino, bytes("viejo"), false).ok());
  ASSERT_TRUE(guardar_archivo(destino, bytes("nuevo"), true).ok());
  EXPECT_EQ(leer(destino), "nuevo");
  // The same call that created the file now fails, because the destination exists. The message
  // says "crear", unlike the "escribir" of a failure further on.
  auto r = guardar_archivo(destino, bytes("otro"), false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().externo().texto, "no se pudo crear " + texto_de_ruta(destino));
  EXPECT_EQ(leer(destino), "nuevo");
}

TEST_F(GuardarArchivo, UnTemporarioViejoDelMismoPidNoBloquea) {
  const auto destino = tmp / "activa";
  const auto temporal = ruta_temporal(destino, sistema::id_de_proceso());
  // The unnamed stream closes at the end of the statement, so the leftover is on disk before the
  // save starts.
  std::ofstream(temporal) << "resto de un proceso que murió";
  ASSERT_TRUE(guardar_archivo(destino, bytes("casa"), true).ok());
  EXPECT_EQ(leer(destino), "casa");
  EXPECT_FALSE(std::filesystem::exists(temporal));
}

TEST_F(GuardarArchivo, FalloAlReemplazarNoDejaNada) {
  // El destino es una carpeta: el movimiento final falla.
  const auto destino = tmp / "estado";
  std::filesystem::create_directory(destino);
  std::filesystem::create_directory(destino / "dentro");
  auto r = guardar_archivo(destino, bytes("x"), true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().externo().texto, "no se pudo escribir " + texto_de_ruta(destino));
  EXPECT_FALSE(std::filesystem::exists(ruta_temporal(destino, sistema::id_de_proceso())));
}

TEST_F(GuardarArchivo, EscrituraCortadaNoDejaTemporarioNiDestinoAMedias) {
  // En un hijo con un tope de tamaño de archivo: la escritura falla a medias.
  const auto destino = tmp / "estado";
  ASSERT_TRUE(guardar_archivo(destino, bytes("original"), true).ok());
  const auto nuevo = tmp / "llave";
  // The size limit applies to the whole process, so it is set in a child and the later tests keep
  // their own limits.
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, going over the limit makes the write fail with an error instead of
    // killing the child. Of the 1000 bytes, 16 fit and the rest are refused.
    rlimit tope{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &tope);
    const std::string grande(1000, 'x');
    auto a = guardar_archivo(destino, bytes(grande), true);
    // Here there is no earlier file to preserve, so the partly written destination itself has to
    // be gone afterwards.
    auto b = guardar_archivo(nuevo, bytes(grande), false);
    // The child reports by exit status, since a failed gtest check inside it would not reach the
    // parent. Leaving with _exit also skips the fixture's destructors there.
    const bool bien = !a.ok() && a.error().externo().texto == "no se pudo escribir " + texto_de_ruta(destino) &&
                      !b.ok() && b.error().externo().texto == "no se pudo escribir " + texto_de_ruta(nuevo) &&
                      !std::filesystem::exists(ruta_temporal(destino, sistema::id_de_proceso())) &&
                      !std::filesystem::exists(nuevo);
    ::_exit(bien ? 0 : 1);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  EXPECT_EQ(leer(destino), "original");
}

TEST_F(GuardarArchivo, NoSigueUnEnlaceEnElDestino) {
  const auto objetivo = tmp / "objetivo";
  std::ofstream(objetivo) << "intacto";
  const auto enlace = tmp / "llave";
  std::filesystem::create_symlink(objetivo, enlace);
  // Creation without replacement has to fail on the link itself; following it would overwrite the
  // file it points to.
  EXPECT_FALSE(guardar_archivo(enlace, bytes("x"), false).ok());
  EXPECT_EQ(leer(objetivo), "intacto");
}

}  // namespace
}  // namespace tavro::windows
