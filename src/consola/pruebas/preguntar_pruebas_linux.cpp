// La pregunta de aprobación: va a la salida de errores tal cual y la
// respuesta es una línea de la entrada estándar, con su salto.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "consola/preguntar.hpp"

namespace tavro::consola {
namespace {

TEST(Preguntar, UnaLineaPorPreguntaYVacioAlFinal) {
  int entrada[2], errores[2];
  ASSERT_EQ(::pipe(entrada), 0);
  ASSERT_EQ(::pipe(errores), 0);
  const std::string respuestas = "si\r\nn";
  ASSERT_EQ(::write(entrada[1], respuestas.data(), respuestas.size()), static_cast<ssize_t>(respuestas.size()));
  ::close(entrada[1]);
  const int guardados[2] = {::dup(0), ::dup(2)};
  ::dup2(entrada[0], 0);
  ::dup2(errores[1], 2);
  const auto primera = preguntar_linea("¿Aprobar «portatil»? [s/N] ");
  const auto segunda = preguntar_linea("¿Y otro? ");
  const auto tercera = preguntar_linea("¿Más? ");
  ::dup2(guardados[0], 0);
  ::dup2(guardados[1], 2);
  for (int fd : {guardados[0], guardados[1], entrada[0], errores[1]}) ::close(fd);
  EXPECT_EQ(primera, "si\r\n");  // la línea entera: quien pregunta la interpreta
  EXPECT_EQ(segunda, "n");
  EXPECT_EQ(tercera, "");
  char b[256] = {};
  const ssize_t n = ::read(errores[0], b, sizeof b - 1);
  ::close(errores[0]);
  EXPECT_EQ(std::string(b, n > 0 ? static_cast<std::size_t>(n) : 0), "¿Aprobar «portatil»? [s/N] ¿Y otro? ¿Más? ");
}

}  // namespace
}  // namespace tavro::consola
