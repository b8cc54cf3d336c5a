/*
 * Runs the body of the relay thread on real pipes and checks where each line ends up. `relevar`
 * feeds it text and returns what reached standard error, while the file test reads back the log
 * folder. Descriptor 2 and TAVRO_LOG belong to the whole process, so these tests must not run
 * alongside others in it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "registro/archivo.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "windows/sandbox/relevo.hpp"

namespace tavro::sandbox {
namespace {

// Lo que el hilo del relevo escribe en la salida de errores, con la salida de
// errores del proceso de pruebas cambiada por una tubería mientras corre.
std::string relevar(const std::string& del_hijo) {
  int registro[2], captura[2];
  EXPECT_EQ(::pipe2(registro, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(captura, O_CLOEXEC), 0);
  // Everything is written before anyone reads, so the text has to fit in the pipe's buffer or this
  // call would block.
  EXPECT_EQ(::write(registro[1], del_hijo.data(), del_hijo.size()), static_cast<ssize_t>(del_hijo.size()));
  ::close(registro[1]);
  const int guardada = ::dup(2);
  ::dup2(captura[1], 2);
  // It runs on this same thread and returns because the only write end is already closed.
  hilo_de_registro(windows::Handle(registro[0]));
  ::dup2(guardada, 2);
  ::close(guardada);
  ::close(captura[1]);
  std::string salida;
  char b[4096];
  // With descriptor 2 restored and `captura[1]` closed, no writer is left and the read reaches its
  // end.
  for (ssize_t n; (n = ::read(captura[0], b, sizeof b)) > 0;) salida.append(b, static_cast<std::size_t>(n));
  ::close(captura[0]);
  return salida;
}

TEST(HiloDeRegistro, LoDeDepuracionSoloConTavroLog) {
  const std::string del_hijo = "red INFO tavro: uno\nred DEBUG tavro: dos\nred TRACE tavro: tres\n";
  ::unsetenv("TAVRO_LOG");
  auto sin = relevar(del_hijo);
  EXPECT_NE(sin.find(" red INFO tavro: uno\n"), std::string::npos);
  EXPECT_EQ(sin.find("dos"), std::string::npos);
  EXPECT_EQ(sin.find("tres"), std::string::npos);
  ::setenv("TAVRO_LOG", "tavro=trace", 1);
  auto con = relevar(del_hijo);
  ::unsetenv("TAVRO_LOG");
  EXPECT_NE(con.find(" red DEBUG tavro: dos\n"), std::string::npos);
  EXPECT_NE(con.find(" red TRACE tavro: tres\n"), std::string::npos);
}

TEST(HiloDeRegistro, AlArchivoDelDiaVaTodo) {
  pruebas::CarpetaTemporal carpeta;
  ASSERT_TRUE(registro::preparar(carpeta.ruta()).ok());
  (void)relevar("orden DEBUG tavro::x: al archivo\nsuelta\n");
  std::string todo;
  // All the files are joined, so the test does not depend on the log's file name.
  for (const auto& a : std::filesystem::directory_iterator(carpeta.ruta())) {
    std::ifstream f(a.path());
    std::stringstream s;
    s << f.rdbuf();
    todo += s.str();
  }
  EXPECT_NE(todo.find(" red DEBUG tavro::x: al archivo\n"), std::string::npos) << todo;
  EXPECT_NE(todo.find(" red WARN tavro::salida: suelta\n"), std::string::npos) << todo;
}

}  // namespace
}  // namespace tavro::sandbox
