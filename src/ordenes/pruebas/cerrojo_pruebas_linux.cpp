// Varios procesos que cambian la misma red a la vez conservan los dos sus
// cambios: cada uno relee el estado con el cerrojo de la red tomado.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "equipo_de_prueba_linux.hpp"

namespace tavro::ordenes {
namespace {

using prueba::Equipo;
using pruebas::CarpetaTemporal;

constexpr int VECES = 6;

TEST(CerrojoDeRed, VariosProcesosALaVezNoPierdenNingunCambio) {
  CarpetaTemporal c;
  Equipo a(c / "a");
  a.bien({"red", "crear", "casa", "--equipo", "pc", "--ipv4", "10.8.0.0/24"});
  std::vector<pid_t> hijos;
  for (const char* quien : {"uno", "dos", "tres"}) {
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      // Cada hijo añade sus etiquetas una a una: leer, pedir la llave (lo
      // lento) y guardar, mientras el otro hace lo mismo.
      int fallos = 0;
      for (int i = 0; i < VECES; ++i)
        if (a.tavro({"red", "politica", "etiquetas-red", std::string(quien) + std::to_string(i)}).estado != 0) ++fallos;
      ::_exit(fallos);
    }
    hijos.push_back(hijo);
  }
  for (const pid_t h : hijos) {
    int w = 0;
    ASSERT_EQ(::waitpid(h, &w, 0), h);
    EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 0);
  }
  const auto e = a.estado();
  ASSERT_TRUE(e.politica());
  std::vector<std::string> nombres;
  for (const auto& t : e.politica()->etiquetas) nombres.push_back(t.nombre);
  for (const char* quien : {"uno", "dos", "tres"})
    for (int i = 0; i < VECES; ++i)
      EXPECT_NE(std::find(nombres.begin(), nombres.end(), std::string(quien) + std::to_string(i)), nombres.end())
          << quien << i;
  EXPECT_EQ(e.politica()->version, 1u + 3 * VECES);
}

}  // namespace
}  // namespace tavro::ordenes
