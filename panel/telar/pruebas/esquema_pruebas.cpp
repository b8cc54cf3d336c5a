// El esquema de color del sistema en el bucle de la aplicación: el seguidor
// entrega cada cambio una vez, el bucle lo pasa por la suscripción y la
// aplicación cambia de paleta sin reiniciarse; con el sistema de verdad (el
// portal de prueba en Linux, el registro en Windows), el dibujo cambia de
// fondo.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "comun.hpp"
#include "esquema_prueba.hpp"
#include "pincel/compositor.hpp"
#include "telar/muestrario.hpp"

namespace telar {
namespace {

// Un seguidor de mentira: la prueba hace de sistema llamando a `avisar` desde
// otro hilo, como lo haría el de verdad.
struct Falso {
  std::mutex cerrojo;
  std::function<void(EsquemaColor)> al_cambiar;
  std::atomic<int> vivos{0}, creados{0};
  void avisar(EsquemaColor e) {
    std::function<void(EsquemaColor)> f;
    {
      std::lock_guard g(cerrojo);
      f = al_cambiar;
    }
    if (f) std::thread([f, e] { f(e); }).join();
  }
};

class SeguidorFalso final : public SeguidorEsquema {
 public:
  explicit SeguidorFalso(Falso& f) : f_(f) {
    ++f_.vivos;
    ++f_.creados;
  }
  ~SeguidorFalso() override {
    std::lock_guard g(f_.cerrojo);
    f_.al_cambiar = nullptr;
    --f_.vivos;
  }

 private:
  Falso& f_;
};

struct EstadoSigue {
  bool seguir = true;
  std::vector<EsquemaColor> recibidos;
};
struct MensajeSigue {
  std::optional<EsquemaColor> esquema;  // sin él: deja de seguir o vuelve a seguir
};

std::unique_ptr<AplicacionDe<EstadoSigue, MensajeSigue>> app_que_sigue() {
  AplicacionDe<EstadoSigue, MensajeSigue>::Funciones f;
  f.actualizar = [](EstadoSigue& e, MensajeSigue m) {
    if (m.esquema) e.recibidos.push_back(*m.esquema);
    else e.seguir = !e.seguir;
    return Tarea{};
  };
  f.vista = [](const EstadoSigue&) {
    return Elemento(boton(Elemento(texto("Alternar"))).al_pulsar(Mensaje(MensajeSigue{})));
  };
  f.suscripcion = [](const EstadoSigue& e) {
    Suscripcion s;
    if (e.seguir) s.esquema = [](EsquemaColor c) { return Mensaje(MensajeSigue{c}); };
    return s;
  };
  return std::make_unique<AplicacionDe<EstadoSigue, MensajeSigue>>(EstadoSigue{}, std::move(f));
}

TEST(EsquemaSistema, ElBucleEntregaCadaCambioUnaVezYSoloMientrasSeSigue) {
  Falso falso;
  auto app = app_que_sigue();
  Simulador s(*app, prueba::motor(), {200, 100});
  s.seguidor_esquema = [&](std::function<void(EsquemaColor)> f) -> std::unique_ptr<SeguidorEsquema> {
    std::lock_guard g(falso.cerrojo);
    falso.al_cambiar = std::move(f);
    return std::make_unique<SeguidorFalso>(falso);
  };
  s.avanzar(std::chrono::milliseconds(0));  // el bucle arranca el seguidor
  ASSERT_EQ(falso.vivos, 1);

  using E = EsquemaColor;
  // Cada fila: lo que avisa el sistema antes de una vuelta del bucle y lo que
  // la aplicación tiene que haber recibido después.
  const struct {
    std::vector<E> avisos;
    std::vector<E> recibidos;
  } filas[] = {
      {{}, {}},                          // sin aviso, nada
      {{E::Claro}, {E::Claro}},          // el primero se entrega aunque sea el de siempre
      {{E::Claro}, {E::Claro}},          // el mismo otra vez: nada nuevo
      {{E::Oscuro}, {E::Claro, E::Oscuro}},
      // Dos seguidos antes de una vuelta: cuenta el último, y es el que ya
      // tenía.
      {{E::Claro, E::Oscuro}, {E::Claro, E::Oscuro}},
      {{E::Oscuro, E::Claro}, {E::Claro, E::Oscuro, E::Claro}},
  };
  for (const auto& f : filas) {
    for (E e : f.avisos) falso.avisar(e);
    s.avanzar(std::chrono::milliseconds(0));
    EXPECT_EQ(app->estado().recibidos, f.recibidos);
  }

  // La suscripción deja de pedirlo: el seguidor se para y lo que avise
  // después ya no llega; vuelve a pedirlo: uno nuevo, que entrega su primer
  // esquema aunque sea el último que se entregó.
  ASSERT_TRUE(s.clic_en("Alternar"));
  EXPECT_FALSE(app->estado().seguir);
  EXPECT_EQ(falso.vivos, 0);
  falso.avisar(E::Oscuro);  // sin seguidor no hay a quién
  s.avanzar(std::chrono::milliseconds(0));
  EXPECT_EQ(app->estado().recibidos.size(), 3u);
  ASSERT_TRUE(s.clic_en("Alternar"));
  EXPECT_EQ(falso.vivos, 1);
  EXPECT_EQ(falso.creados, 2);
  falso.avisar(E::Claro);
  s.avanzar(std::chrono::milliseconds(0));
  EXPECT_EQ(app->estado().recibidos, (std::vector<E>{E::Claro, E::Oscuro, E::Claro, E::Claro}));
}

TEST(EsquemaSistema, LaLecturaYElSeguidorDanElDelSistema) {
  std::string por_que;
  auto sistema = prueba::sistema_de_prueba(EsquemaColor::Oscuro, por_que);
  if (!sistema) GTEST_SKIP() << por_que;
  const OrigenEsquema origen = sistema->origen();
  EXPECT_EQ(leer_esquema_sistema(origen), EsquemaColor::Oscuro);
  // La consulta de la tarea de arranque da lo mismo, como mensaje.
  const Tarea t = consultar_esquema_sistema([](EsquemaColor e) { return Mensaje(e); }, origen);
  ASSERT_EQ(t.partes().size(), 1u);
  const auto respuesta = t.partes()[0].trabajo();
  ASSERT_EQ(respuesta.size(), 1u);
  EXPECT_EQ(std::any_cast<EsquemaColor>(respuesta[0]), EsquemaColor::Oscuro);

  prueba::Llegadas llegadas;
  {
    auto seguidor = seguir_esquema_sistema([&](EsquemaColor e) { llegadas.dar(e); }, origen);
    EXPECT_EQ(llegadas.esperar(1), EsquemaColor::Oscuro);  // el de ahora
    sistema->poner(EsquemaColor::Claro);
    EXPECT_EQ(llegadas.esperar(2), EsquemaColor::Claro);
    EXPECT_EQ(leer_esquema_sistema(origen), EsquemaColor::Claro);
    sistema->poner(EsquemaColor::Oscuro);
    EXPECT_EQ(llegadas.esperar(3), EsquemaColor::Oscuro);
  }
  // Parado el seguidor, un cambio ya no llama a nadie.
  sistema->poner(EsquemaColor::Claro);
  EXPECT_EQ(leer_esquema_sistema(origen), EsquemaColor::Claro);
  EXPECT_EQ(llegadas.vistos().size(), 3u);
}

std::array<int, 3> fondo_dibujado(Simulador& s, dibujo::Renderizador& r) {
  const auto rgba = s.captura(r);
  const auto v = s.vista();
  const std::size_t i = (2 * static_cast<std::size_t>(v.ancho_fisico) + 2) * 4;
  return {rgba.at(i), rgba.at(i + 1), rgba.at(i + 2)};
}

bool parecido(std::array<int, 3> a, std::array<int, 3> b) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(a[k] - b[k]) > 2) return false;
  return true;
}

std::array<int, 3> bytes(Color c) {
  return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
          static_cast<int>(std::lround(c.b * 255))};
}

// El muestrario, corriendo, sigue al sistema: su fondo dibujado cambia con
// cada cambio del esquema, sin volver a crearlo.
TEST(EsquemaSistema, LaAplicacionCambiaDePaletaSinReiniciarse) {
  std::string por_que;
  auto sistema = prueba::sistema_de_prueba(EsquemaColor::Oscuro, por_que);
  if (!sistema) GTEST_SKIP() << por_que;
  auto compositor = pincel::compositor::crear({}, std::nullopt, prueba::motor(), nullptr);
  ASSERT_TRUE(compositor);
  auto r = compositor.valor()->crear_renderizador();
  auto app = muestrario::crear();
  Simulador s(*app, prueba::motor(), {720, 520});
  s.usar_renderizador(r.get());
  const auto claro = bytes(Tema::claro().paleta.fondo), oscuro = bytes(Tema::oscuro().paleta.fondo);
  EXPECT_TRUE(parecido(fondo_dibujado(s, *r), claro));  // hasta que llega el primero

  prueba::Llegadas llegadas;
  s.seguidor_esquema = [&](std::function<void(EsquemaColor)> f) {
    const OrigenEsquema o = sistema->origen();
    return seguir_esquema_sistema(
        [f = std::move(f), &llegadas](EsquemaColor e) {
          f(e);  // al buzón del bucle, y después a la prueba
          llegadas.dar(e);
        },
        o);
  };
  s.avanzar(std::chrono::milliseconds(0));
  const struct {
    std::optional<EsquemaColor> poner;
    std::array<int, 3> fondo;
  } pasos[] = {{std::nullopt, oscuro}, {EsquemaColor::Claro, claro}, {EsquemaColor::Oscuro, oscuro}};
  std::size_t n = 0;
  for (const auto& p : pasos) {
    if (p.poner) sistema->poner(*p.poner);
    ASSERT_TRUE(llegadas.esperar(++n)) << "el paso " << n << " no llegó";
    s.avanzar(std::chrono::milliseconds(0));
    EXPECT_TRUE(parecido(fondo_dibujado(s, *r), p.fondo)) << "paso " << n;
  }
  const auto temas = s.mensajes_de<muestrario::Mensaje>();
  ASSERT_EQ(temas.size(), 3u);
  EXPECT_TRUE(temas[0].valor && !temas[1].valor && temas[2].valor);
}

}  // namespace
}  // namespace telar
