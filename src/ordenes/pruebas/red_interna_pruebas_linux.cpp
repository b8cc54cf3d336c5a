// `__red` lanzado a mano: su canal con el monitor es la salida estándar, y
// solo un par de sockets sirve de canal.

#include <gtest/gtest.h>

#include "tavro_pruebas/ejecucion_linux.hpp"

namespace tavro::ordenes {
namespace {

// La salida estándar de la orden es aquí una FIFO, como en «tavro __red | cat»:
// esperar a leer el inicio de ella no acabaría nunca. Se rechaza enseguida,
// con el mismo texto que un archivo.
TEST(RedInterna, ConUnaFifoPorSalidaSeRechazaEnseguida) {
  const auto r = pruebas::ejecutar_tavro({"__red"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_EQ(r.salida, "");
  EXPECT_EQ(r.errores, "error: sin canal con el monitor: el handle estándar no es una tubería\n");
}

}  // namespace
}  // namespace tavro::ordenes
