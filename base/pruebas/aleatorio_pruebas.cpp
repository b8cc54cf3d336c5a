#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "tavro/aleatorio.hpp"
#include "tavro/sodio.hpp"

namespace tavro {
namespace {

bool todo_ceros(std::span<const std::uint8_t> b) {
  return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
}

// El `main` de las pruebas ya la inició; otra llamada no cambia nada.
TEST(Sodio, IniciarOtraVezNoFalla) {
  auto r = iniciar_sodio();
  EXPECT_TRUE(r.ok()) << r.error().texto();
}

// Se llena el búfer entero, no solo un prefijo: 16 bytes a cero en cualquier
// tramo tienen una probabilidad de 2^-128.
TEST(Aleatorio, LlenaTodoElBufer) {
  std::vector<std::uint8_t> b(4099, 0);
  bytes_al_azar(b);
  for (std::size_t desde = 0; desde + 16 <= b.size(); desde += 16)
    EXPECT_FALSE(todo_ceros(std::span(b).subspan(desde, 16))) << "tramo en " << desde;
  EXPECT_FALSE(todo_ceros(std::span(b).last(16)));
  bytes_al_azar({});  // nada que llenar: no toca nada
}

// Cada llamada da bytes nuevos: un generador con estado fijo o copiado
// repetiría los mismos.
TEST(Aleatorio, CadaLlamadaEsDistinta) {
  std::set<std::uint64_t> vistos;
  for (int i = 0; i < 64; ++i) vistos.insert(numero_al_azar());
  EXPECT_EQ(vistos.size(), 64u);
  std::array<std::uint8_t, 32> a{}, b{};
  bytes_al_azar(a);
  bytes_al_azar(b);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tavro
