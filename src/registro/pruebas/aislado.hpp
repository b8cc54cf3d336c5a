#pragma once
// Pruebas del estado de todo el proceso (celdas que se fijan una vez): el
// cuerpo corre en un proceso nuevo, que vuelve a ejecutar el binario de
// pruebas, para que el orden de las demás pruebas no cambie el resultado.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace tavro::registro::pruebas {

// `cuerpo` devuelve vacío si todo fue bien, o la descripción del fallo.
inline void en_proceso_nuevo(const std::function<std::string()>& cuerpo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string fallo = cuerpo();
        if (!fallo.empty()) std::fprintf(stderr, "FALLO: %s\n", fallo.c_str());
        std::fflush(stderr);
        std::_Exit(fallo.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace tavro::registro::pruebas
