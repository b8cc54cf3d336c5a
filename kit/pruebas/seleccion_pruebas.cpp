#include <array>
#include <chrono>
#include <set>
#include <vector>

#include "comun.hpp"
#include "kit/cola.hpp"
#include "kit/intervalo.hpp"
#include "kit/plazo.hpp"
#include "kit/ranura.hpp"
#include "kit/seleccion.hpp"

namespace kit::pruebas {
namespace {

using namespace std::chrono_literals;
using Seleccion = ConRuntime;

// Tres productores escriben a ratos al azar, a veces en el mismo instante en
// varias colas; el bucle elige con plazos cortos que vencen mientras llegan
// elementos. Todo lo enviado tiene que salir una sola vez.
TEST_F(Seleccion, NoPierdeElementosConFuentesEnCarrera) {
  constexpr int POR_COLA = 600;
  auto [tx0, rx0] = cola<int>(8);
  auto [tx1, rx1] = cola<int>(8);
  auto [tx2, rx2] = cola<int>(8);
  SplitMix64 azar(99);
  auto productor = [](Emisor<int> tx, int base, SplitMix64& g) -> Tarea<void> {
    for (int i = 0; i < POR_COLA; ++i) {
      if (g.siguiente() % 3 != 0) co_await dormir(std::chrono::microseconds(g.siguiente() % 1500));
      co_await tx.enviar(base + i);
    }
  };
  lanzar(ex(), productor(std::move(tx0), 0, azar));
  lanzar(ex(), productor(std::move(tx1), 100000, azar));
  lanzar(ex(), productor(std::move(tx2), 200000, azar));

  std::set<int> vistos;
  int duplicados = 0, plazos = 0;
  auto consumidor = [&]() -> Tarea<void> {
    std::array<bool, 3> cerradas{};
    while (!(cerradas[0] && cerradas[1] && cerradas[2])) {
      auto r = co_await con_plazo(std::chrono::microseconds(50), elegir(rx0, rx1, rx2));
      if (!r) { ++plazos; continue; }
      const std::size_t rama = r->index();
      std::optional<int> v = std::visit([](auto& x) { return x; }, *r);
      if (!v) { cerradas[rama] = true; continue; }
      if (!vistos.insert(*v).second) ++duplicados;
    }
  };
  rt_.bloquear(consumidor());
  EXPECT_EQ(vistos.size(), 3u * POR_COLA);
  EXPECT_EQ(duplicados, 0);
  EXPECT_GT(plazos, 0);  // la carrera con el plazo de verdad ocurrió
}

TEST_F(Seleccion, ElementosDelMismoInstanteSalenTodosYLaRamaInicialEsAlAzar) {
  auto [txa, rxa] = cola<int>(1000);
  auto [txb, rxb] = cola<int>(1000);
  std::array<int, 2> por_rama{};
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(txa.intentar_enviar(i), Envio::enviado);
    ASSERT_EQ(txb.intentar_enviar(i), Envio::enviado);
  }
  // Con las dos listas siempre, cada rama debe salir primero a menudo.
  for (int i = 0; i < 1000; ++i) ++por_rama[rt_.bloquear(elegir(rxa, rxb)).index()];
  EXPECT_GT(por_rama[0], 400);
  EXPECT_GT(por_rama[1], 400);
  // Y nada se perdió: lo que no salió sigue en su cola.
  int restantes = 0;
  while (rxa.intentar().has_value() && restantes < 5000) ++restantes;
  while (rxb.intentar().has_value() && restantes < 5000) ++restantes;
  EXPECT_EQ(restantes, 1000);
}

TEST_F(Seleccion, MezclaRanuraIntervaloYCola) {
  auto [tx, rx] = cola<int>(1);
  auto [rtx, rrx] = ranura<std::string>();
  Intervalo reloj(ex(), 1h, false);
  lanzar(ex(), [](RanuraEmisor<std::string> t) -> Tarea<void> {
    co_await dormir(5ms);
    t.enviar("listo");
  }(std::move(rtx)));
  auto r = rt_.bloquear(elegir(rx, rrx, reloj));
  ASSERT_EQ(r.index(), 1u);
  EXPECT_EQ(std::get<1>(r), std::optional<std::string>("listo"));
}

}  // namespace
}  // namespace kit::pruebas
