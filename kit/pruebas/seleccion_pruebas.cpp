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

constexpr auto PLAZO = std::chrono::microseconds(200);

// Tres productores escriben a ratos al azar, a veces en el mismo instante en
// varias colas; el bucle elige con plazos cortos que vencen mientras llegan
// elementos. Todo lo enviado tiene que salir una sola vez.
TEST_F(Seleccion, NoPierdeElementosConFuentesEnCarrera) {
  constexpr int POR_COLA = 600;
  auto [tx0, rx0] = cola<int>(8);
  auto [tx1, rx1] = cola<int>(8);
  auto [tx2, rx2] = cola<int>(8);
  SplitMix64 azar(99);
  // Los productores duermen múltiplos del plazo del bucle: muchos elementos
  // llegan en el mismo instante virtual en que vence un plazo.
  auto productor = [](Emisor<int> tx, int base, SplitMix64& g) -> Tarea<void> {
    for (int i = 0; i < POR_COLA; ++i) {
      if (g.siguiente() % 3 != 0) (void)co_await dormir(PLAZO * static_cast<int>(g.siguiente() % 8));
      (void)co_await tx.enviar(base + i);
    }
  };
  // Las colas siguen abiertas hasta el final: una cerrada siempre tiene algo
  // que dar, y el bucle giraría sin dejar pasar el tiempo.
  lanzar(ex(), productor(tx0, 0, azar));
  lanzar(ex(), productor(tx1, 100000, azar));
  lanzar(ex(), productor(tx2, 200000, azar));

  std::set<int> vistos;
  int duplicados = 0, plazos = 0;
  // Con un elemento perdido el bucle no acabaría: se corta a la hora virtual.
  const auto limite = ahora() + 10s;
  auto consumidor = [&]() -> Tarea<void> {
    while (vistos.size() < 3u * POR_COLA && ahora() < limite) {
      auto r = co_await con_plazo(PLAZO, elegir(rx0, rx1, rx2));
      if (!r) { ++plazos; continue; }
      std::optional<int> v = std::visit([](auto& x) { return x; }, **r);
      if (v && !vistos.insert(*v).second) ++duplicados;
    }
  };
  rt_.bloquear(consumidor());
  EXPECT_EQ(vistos.size(), 3u * POR_COLA);
  EXPECT_EQ(duplicados, 0);
  EXPECT_GT(plazos, 0);  // la carrera con el plazo de verdad ocurrió
  // Nada quedó de más, y al soltar los emisores cada cola se ve cerrada.
  { auto soltar = std::move(tx0); }
  { auto soltar = std::move(tx1); }
  { auto soltar = std::move(tx2); }
  EXPECT_EQ(*rt_.bloquear(rx0.recibir()), std::nullopt);
  EXPECT_EQ(*rt_.bloquear(rx1.recibir()), std::nullopt);
  EXPECT_EQ(*rt_.bloquear(rx2.recibir()), std::nullopt);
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
  for (int i = 0; i < 1000; ++i) ++por_rama[rt_.bloquear(elegir(rxa, rxb))->index()];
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
    (void)co_await dormir(5ms);
    t.enviar("listo");
  }(std::move(rtx)));
  auto r = *rt_.bloquear(elegir(rx, rrx, reloj));
  ASSERT_EQ(r.index(), 1u);
  EXPECT_EQ(std::get<1>(r), std::optional<std::string>("listo"));
}

}  // namespace
}  // namespace kit::pruebas
