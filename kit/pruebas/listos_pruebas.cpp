#include <asio/post.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "comun.hpp"
#include "kit/cola.hpp"
#include "kit/espera.hpp"
#include "kit/listos.hpp"

namespace kit::pruebas {
namespace {

using Listos = ConRuntime;

// Una cadena como la de un paquete: la cola `a` despierta a quien lo pasa a
// la cola `b`, que despierta a quien lo guarda.
struct Cadena {
  explicit Cadena(const Ejecutor& ex) {
    auto [ta, ra] = cola<int>(4);
    auto [tb, rb] = cola<int>(4);
    entrada.emplace(std::move(ta));
    lanzar(ex, [](Receptor<int> r, Emisor<int> t) -> Tarea<void> {
      for (;;) {
        auto x = co_await r.recibir();
        if (x.cancelada() || !*x) co_return;
        t.intentar_enviar(**x);
      }
    }(std::move(ra), std::move(tb)));
    lanzar(ex, [](Receptor<int> r, std::vector<int>& v) -> Tarea<void> {
      for (;;) {
        auto x = co_await r.recibir();
        if (x.cancelada() || !*x) co_return;
        v.push_back(**x);
      }
    }(std::move(rb), llegados));
  }
  std::optional<Emisor<int>> entrada;
  std::vector<int> llegados;
};

TEST_F(Listos, LaCadenaDeDespertaresCorreEnElMismoManejador) {
  Cadena c(ex());
  rt_.contexto().poll();  // las dos tareas duermen en sus colas
  // Atendiendo: un solo manejador lleva el paquete hasta el final.
  asio::post(ex(), [&] { atender(ex(), [&] { c.entrada->intentar_enviar(1); }); });
  EXPECT_EQ(rt_.contexto().run_one(), 1u);
  EXPECT_EQ(c.llegados, (std::vector<int>{1}));
  // Sin atender: la cadena entera va en una sola vuelta más, no en una por salto.
  asio::post(ex(), [&] { c.entrada->intentar_enviar(2); });
  EXPECT_EQ(rt_.contexto().run_one(), 1u);
  EXPECT_EQ(c.llegados, (std::vector<int>{1}));
  EXPECT_EQ(rt_.contexto().run_one(), 1u);
  EXPECT_EQ(c.llegados, (std::vector<int>{1, 2}));
  c.entrada.reset();
  rt_.contexto().poll();
}

TEST_F(Listos, EnTurnoEnOrdenYAntesQueLoQueEsperaAlMotor) {
  std::vector<char> orden;
  asio::post(ex(), [&] {
    atender(ex(), [&] {
      asio::post(ex(), [&] { orden.push_back('p'); });
      en_turno(ex(), [&] {
        orden.push_back('a');
        en_turno(ex(), [&] { orden.push_back('c'); });
      });
      en_turno(ex(), [&] { orden.push_back('b'); });
    });
  });
  rt_.contexto().poll();
  EXPECT_EQ(orden, (std::vector<char>{'a', 'b', 'c', 'p'}));
}

// Lo que se reprograma sin fin no deja sin turno al resto del bucle.
TEST_F(Listos, UnaVueltaSinFinCedeAlMotor) {
  int vueltas = 0;
  bool visto = false;
  int vueltas_al_verlo = -1;
  struct Otra {
    Ejecutor ex;
    int* n;
    void operator()() const {
      if (++*n < 100000) en_turno(ex, *this);
    }
  };
  asio::post(ex(), [&] {
    asio::post(ex(), [&] {
      visto = true;
      vueltas_al_verlo = vueltas;
    });
    en_turno(ex(), Otra{ex(), &vueltas});
  });
  rt_.contexto().poll();
  EXPECT_TRUE(visto);
  EXPECT_LT(vueltas_al_verlo, 100000);
  EXPECT_EQ(vueltas, 100000);
}

// Al cerrar el runtime, cada tarea dormida y cada llamada pendiente se
// sueltan (con lo que guardan), aunque nadie vaya a despertarlas.
TEST(ListosAlCerrar, SueltaLasTareasDormidasYLasLlamadas) {
  auto testigo = std::make_shared<int>(0);
  std::weak_ptr<int> visto = testigo;
  {
    auto rt = crear_runtime_virtual().valor();
    auto ex = rt.ejecutor();
    struct Comun {
      explicit Comun(const Ejecutor& e) : espera(e) {}
      Espera espera;
    };
    auto comun = std::make_shared<Comun>(ex);
    // Dos tareas dormidas, y el objeto de la espera de una en el marco de la
    // otra (un ciclo: solo lo rompe el cierre).
    lanzar(ex, [](std::shared_ptr<Comun> c, std::shared_ptr<int>) -> Tarea<void> {
      co_await c->espera.esperar();
    }(comun, testigo));
    lanzar(ex, [](std::shared_ptr<Comun>, std::shared_ptr<int>) -> Tarea<void> {
      Espera propia(co_await asio::this_coro::executor);
      co_await propia.esperar();
    }(comun, testigo));
    rt.contexto().poll();
    en_turno(ex, [t = testigo] { ADD_FAILURE() << "no debía correr"; });
    comun.reset();
    testigo.reset();
    EXPECT_FALSE(visto.expired());
  }
  EXPECT_TRUE(visto.expired());
}

}  // namespace
}  // namespace kit::pruebas
