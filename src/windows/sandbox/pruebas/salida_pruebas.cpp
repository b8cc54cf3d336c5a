/*
 * Pins the exact text given for each way a wait can end: an exit code, a signal or an error in the
 * wait itself.
 */
#include <gtest/gtest.h>

#include "windows/sandbox/salida.hpp"

namespace tavro::sandbox {
namespace {

TEST(ExplicarSalida, Tabla) {
  struct Caso {
    ResultadoDeEspera resultado;
    const char* texto;
  };
  auto codigo = [](std::uint32_t c) { return ResultadoDeEspera(SalidaDelProceso{c, std::nullopt, {}, false}); };
  auto senal = [](int s, const char* n, bool fallo) { return ResultadoDeEspera(SalidaDelProceso{0, s, n, fallo}); };
  // Several codes sit at the edges of ranges: 0x7FFFFFFF is still written in decimal, while
  // 0xCFFFFFFF counts as an exception and 0xD0000000 does not. 0xC0000142 and 0xFFFFFFFF have
  // their own text, so they must be told apart from the general ranges.
  const Caso casos[] = {
      {codigo(0), "salió con código 0"},
      {codigo(1), "salió con código 1"},
      {codigo(0x7FFFFFFF), "salió con código 2147483647"},
      {codigo(0xC0000005), "terminó por una excepción (0xC0000005)"},
      {codigo(0xC0000142), "Windows no pudo iniciarlo (STATUS_DLL_INIT_FAILED)"},
      {codigo(0xFFFFFFFF), "lo terminó otro proceso (código -1)"},
      {codigo(0x80000003), "salió con código 0x80000003"},
      {codigo(0xD0000000), "salió con código 0xD0000000"},
      {codigo(0xCFFFFFFF), "terminó por una excepción (0xCFFFFFFF)"},
      {senal(11, "SIGSEGV", true), "terminó por una excepción (SIGSEGV)"},
      {senal(9, "SIGKILL", false), "lo terminó la señal SIGKILL"},
      {ResultadoDeEspera(Error::mensaje("se perdió la espera")), "error al esperarlo: se perdió la espera"},
  };
  for (const auto& c : casos) EXPECT_EQ(explicar_salida(c.resultado), c.texto);
}

}  // namespace
}  // namespace tavro::sandbox
