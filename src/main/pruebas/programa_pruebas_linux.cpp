// Pruebas del programa ya compilado: se ejecuta como lo haría un usuario.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Ejecucion {
  int estado;
  std::string salida;
};

// The shell interprets argumentos, so a test can add redirections; only standard output is
// captured unless they say otherwise. estado is -1 if the shell could not be opened or ended by a
// signal.
Ejecucion ejecutar(const std::string& argumentos) {
  const std::string orden = std::string(TAVRO_EJECUTABLE) + " " + argumentos;
  FILE* p = ::popen(orden.c_str(), "r");
  Ejecucion r{-1, {}};
  if (p == nullptr) return r;
  std::array<char, 256> b;
  while (std::fgets(b.data(), b.size(), p)) r.salida += b.data();
  const int w = ::pclose(p);
  r.estado = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}

TEST(Programa, VersionEnSusTresFormas) {
  for (const char* forma : {"version", "--version", "-V"}) {
    const auto r = ejecutar(forma);
    EXPECT_EQ(r.estado, 0) << forma;
    EXPECT_EQ(r.salida, "tavro 0.1.0\n") << forma;
  }
}

TEST(Programa, OrdenFallidaSaleConUnoYDiceError) {
  const auto r = ejecutar("no-existe 2>&1");
  EXPECT_EQ(r.estado, 1);
  EXPECT_EQ(r.salida.rfind("error: ", 0), 0u) << r.salida;
}

TEST(Programa, SalidaCerradaDa141) {
  // `head -c 0` cierra la tubería sin leer: la segunda escritura, como mínimo,
  // la encuentra cerrada. El estado se deja en un archivo aparte.
  char plantilla[] = "/tmp/tavro-salida-XXXXXX";
  const int fd = ::mkstemp(plantilla);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string t = TAVRO_EJECUTABLE;
  // The pause lets head exit before the second write. The status goes to a file because the
  // pipeline's own status is that of head.
  const std::string prueba =
      "( " + t + " version; sleep 0.3; " + t + " version; echo $? > " + plantilla + " ) 2>/dev/null | head -c 0";
  // This only checks that the shell could be launched; the result that matters is read from the
  // file.
  ASSERT_GE(std::system(prueba.c_str()), 0);
  FILE* f = std::fopen(plantilla, "r");
  ASSERT_NE(f, nullptr);
  int estado = -1;
  EXPECT_EQ(std::fscanf(f, "%d", &estado), 1);
  std::fclose(f);
  std::remove(plantilla);
  // The shell's convention for a process ended by SIGPIPE: 128 + 13.
  EXPECT_EQ(estado, 141);
}

TEST(Programa, OtroFalloDeEscrituraDa74) {
  // Order matters: errors first go to the captured pipe, then standard output alone goes to
  // /dev/full, where writes fail for lack of space.
  const auto r = ejecutar("version 2>&1 >/dev/full; echo \"estado=$?\"");
  EXPECT_NE(r.salida.find("error: no se pudo escribir la salida: "), std::string::npos) << r.salida;
  EXPECT_NE(r.salida.find("estado=74"), std::string::npos) << r.salida;
}

}  // namespace
