// El lector de respuestas: un hilo de verdad que lee y una tarea del runtime
// que recibe; el final de la entrada llega como cierre, una sola vez.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "consola/lineas.hpp"
#include "kit/runtime.hpp"

namespace tavro::consola {
namespace {

struct Memoria final : FuenteBytes {
  std::string datos;
  std::size_t pos = 0;
  Resultado<std::size_t> leer(std::span<std::uint8_t> d) override {
    const std::size_t n = std::min({std::size_t{2}, d.size(), datos.size() - pos});
    std::copy_n(datos.begin() + static_cast<long>(pos), n, d.begin());
    pos += n;
    return n;
  }
};

// Todo lo que llega hasta el cierre, y cuántas veces se vio el cierre.
struct Recibido {
  std::vector<std::string> lineas;
  int cierres = 0;
};

Recibido leer_con_hilo(std::string datos) {
  auto rt = std::move(kit::crear_runtime().valor());
  auto [emisor, receptor] = cola_de_lineas(rt.ejecutor());
  Memoria m;
  m.datos = std::move(datos);
  LectorLineas lector(m);
  std::thread hilo([&lector, e = std::move(emisor)]() mutable { leer_lineas_en(lector, std::move(e)); });
  Recibido r;
  rt.bloquear([](ReceptorDeLineas& rx, Recibido& r) -> kit::Tarea<void> {
    for (;;) {
      auto l = co_await rx.recibir();
      if (l.cancelada()) co_return;
      if (!*l) {
        ++r.cierres;
        // Tras el cierre, mirar otra vez sigue dando el cierre, sin líneas.
        auto otra = rx.intentar();
        if (otra && !*otra) ++r.cierres;
        co_return;
      }
      r.lineas.push_back(std::move(**l));
    }
  }(receptor, r));
  hilo.join();
  return r;
}

TEST(LectorDeRespuestas, LineasSinSaltoYCierreAlFinal) {
  const struct {
    std::string entrada;
    std::vector<std::string> lineas;
  } casos[] = {
      {"s\nno\r\n  sí \n", {"s", "no", "  sí "}},
      {"s\r\nultima sin salto", {"s", "ultima sin salto"}},
      {"", {}},
      // Una línea que no es UTF-8 para el lector: lo que venía detrás no llega.
      {"s\n\xff\xfe\nn\n", {"s"}},
  };
  for (const auto& c : casos) {
    const auto r = leer_con_hilo(c.entrada);
    EXPECT_EQ(r.lineas, c.lineas) << c.entrada;
    EXPECT_EQ(r.cierres, 2) << "el cierre se ve y se sigue viendo: " << c.entrada;
  }
}

TEST(LectorDeRespuestas, SinReceptorElHiloTermina) {
  auto rt = std::move(kit::crear_runtime().valor());
  auto par = cola_de_lineas(rt.ejecutor());
  { auto receptor = std::move(par.second); }
  Memoria m;
  m.datos = "s\nn\n";
  LectorLineas lector(m);
  leer_lineas_en(lector, std::move(par.first));
  // Se paró en la primera línea: la segunda sigue sin leer en la fuente.
  EXPECT_LT(m.pos, m.datos.size());
}

}  // namespace
}  // namespace tavro::consola
