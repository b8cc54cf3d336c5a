#include <gtest/gtest.h>

#include "comun.hpp"
#include "lib/renderizador.hpp"
#include "motor_prueba.hpp"
#include "pincel/compositor.hpp"
#include "window/compositor/superficie.hpp"

namespace pincel {
namespace {

namespace d = telar::dibujo;
using prueba::bgra;

TEST(Compositor, NombrePreferido) {
  prueba::MotorPrueba motor;
  struct Caso {
    std::optional<std::string> preferido;
    bool vale;
  };
  for (const auto& c : std::vector<Caso>{{std::nullopt, true}, {"pincel-software", true},
                                         {"pincel_software", true}, {"pincel software", false},
                                         {"otro", false}, {"", false}}) {
    auto r = compositor::crear({}, c.preferido, motor, [](d::VentanaNativa) { return nullptr; });
    EXPECT_EQ(r.ok(), c.vale) << c.preferido.value_or("(ninguno)");
    if (!r.ok()) {
      EXPECT_NE(r.error().texto().find("pincel-software"), std::string::npos);
      EXPECT_NE(r.error().texto().find("«" + *c.preferido + "»"), std::string::npos);
    }
  }
}

TEST(Compositor, CargaLasFuentesDeLosAjustes) {
  prueba::MotorPrueba motor;
  static const std::uint8_t fijo[] = {1, 2, 3};
  d::AjustesGraficos a;
  a.fuentes.push_back(std::span<const std::uint8_t>(fijo));
  a.fuentes.push_back(std::vector<std::uint8_t>{4, 5});
  ASSERT_TRUE(compositor::crear(a, std::nullopt, motor, [](d::VentanaNativa) { return nullptr; }).ok());
  // Las dos DejaVu del motor y luego las dos de los ajustes, por orden.
  EXPECT_EQ(motor.datos_fuente({{2, 0}})->bytes.size(), 3u);
  EXPECT_EQ(motor.datos_fuente({{3, 0}})->bytes.size(), 2u);
}

TEST(Compositor, CambioDeBytesDeLaCaptura) {
  // (B33, G22, R11, AFF) y (B10, G20, R40, A80) dan 11 22 33 FF 40 20 10 80.
  const std::uint32_t p[] = {bgra(0x33, 0x22, 0x11, 0xFF), bgra(0x10, 0x20, 0x40, 0x80)};
  EXPECT_EQ(compositor::bgra_a_rgba(p),
            (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0xFF, 0x40, 0x20, 0x10, 0x80}));
}

class Presentar : public ::testing::Test {
 protected:
  void SetUp() override {
    compositor_ = std::move(*compositor::crear({}, std::nullopt, motor_, [this](d::VentanaNativa) {
      auto b = std::make_unique<prueba::BufferEnMemoria>();
      buffer_ = b.get();
      return b;
    }));
    renderizador_ = compositor_->crear_renderizador();
    r_ = static_cast<Renderizador*>(renderizador_.get());
  }

  void crear(std::uint32_t w, std::uint32_t h) { superficie_ = compositor_->crear_superficie({}, w, h); }
  Superficie& sup() { return static_cast<Superficie&>(*superficie_); }
  d::Presentado presentar(d::Color fondo = {1, 1, 1, 1}, bool mostrar_sin_danos = true) {
    const d::Vista vista{40, 20, 40, 20, 1};
    int avisos = 0;
    const int antes = buffer_->mostrados;
    const auto hecho = r_->presentar(*superficie_, vista, fondo, [&] { ++avisos; }, mostrar_sin_danos);
    // El aviso corre justo cuando se copia a la ventana, y solo entonces.
    EXPECT_EQ(avisos, hecho.mostrado ? 1 : 0);
    EXPECT_EQ(buffer_->mostrados - antes, hecho.mostrado ? 1 : 0);
    return hecho;
  }
  // Marca el búfer entero: lo que el siguiente cuadro no redibuje lo conserva.
  void marcar() { std::fill(buffer_->memoria().begin(), buffer_->memoria().end(), kMarca); }
  std::uint32_t en(int x, int y) { return buffer_->memoria()[y * 40 + x]; }
  void escena(bool con_encima) {
    auto& pila = r_->pila();
    pila.reiniciar({0, 0, 40, 20});
    pila.actual().cuadros.push_back(prueba::cuadro({0, 0, 10, 10}, {1, 0, 0, 1}));
    if (con_encima) {
      pila.abrir_capa({20, 0, 10, 10});
      pila.actual().cuadros.push_back(prueba::cuadro({20, 0, 10, 10}, {0, 0, 1, 1}));
      pila.cerrar_capa();
    }
  }

  static constexpr std::uint32_t kMarca = 0x12345678;
  prueba::MotorPrueba motor_;
  std::unique_ptr<d::Compositor> compositor_;
  std::unique_ptr<d::Renderizador> renderizador_;
  Renderizador* r_ = nullptr;
  std::unique_ptr<d::Superficie> superficie_;
  prueba::BufferEnMemoria* buffer_ = nullptr;
};

TEST_F(Presentar, SuperficieDeTamanoCero) {
  crear(0, 0);
  EXPECT_EQ(buffer_->estado(), EstadoPresentacion::SinBuffer);
  EXPECT_EQ(sup().mascara_recorte.ancho(), 1u);
  EXPECT_EQ(sup().mascara_recorte.alto(), 1u);
  EXPECT_EQ(sup().mascara_recorte.bytes(), std::vector<std::uint8_t>{0});
  compositor_->configurar_superficie(*superficie_, 40, 20);
  EXPECT_EQ(buffer_->creaciones, 1);
  EXPECT_EQ(sup().mascara_recorte.ancho(), 40u);
}

TEST_F(Presentar, SoloLoQueCambia) {
  crear(40, 20);
  escena(false);
  presentar();
  EXPECT_EQ(en(5, 5), bgra(0, 0, 255, 255));
  EXPECT_EQ(en(35, 15), bgra(255, 255, 255, 255));

  // El mismo cuadro otra vez: nada se dibuja, pero se muestra igual.
  marcar();
  escena(false);
  presentar();
  EXPECT_EQ(en(5, 5), kMarca);
  EXPECT_EQ(buffer_->mostrados, 2);

  // Una capa de más: sus límites (y nada más) se redibujan.
  escena(true);
  presentar();
  EXPECT_EQ(en(25, 5), bgra(255, 0, 0, 255));
  EXPECT_EQ(en(5, 5), kMarca);
  marcar();
  escena(false);  // y una de menos
  presentar();
  EXPECT_EQ(en(25, 5), bgra(255, 255, 255, 255));
  EXPECT_EQ(en(5, 5), kMarca);

  // Solo el color de fondo: la ventana entera.
  marcar();
  escena(false);
  presentar({0, 0, 0, 1});
  EXPECT_EQ(en(35, 15), bgra(0, 0, 0, 255));
  EXPECT_EQ(en(5, 5), bgra(0, 0, 255, 255));
}

// Lo que devuelve cada presentación, y que un cuadro igual al anterior no se
// copie a la ventana cuando no se pide (un refresco que no cambia nada).
TEST_F(Presentar, UnCuadroSinDanosNoSeCopiaSiNoSePide) {
  crear(40, 20);
  escena(false);
  auto hecho = presentar({1, 1, 1, 1}, false);
  // El primero siempre entero, y siempre se copia.
  EXPECT_TRUE(hecho.mostrado);
  EXPECT_EQ(hecho.rectangulos, 1u);
  EXPECT_EQ(hecho.area_repintada, 40.0f * 20);

  marcar();
  escena(false);
  hecho = presentar({1, 1, 1, 1}, false);
  EXPECT_FALSE(hecho.mostrado);
  EXPECT_EQ(hecho.rectangulos, 0u);
  EXPECT_EQ(hecho.area_repintada, 0.0f);
  EXPECT_EQ(en(5, 5), kMarca);
  // Otra vez sin daños, pero la ventana pidió mostrarse: se copia lo que hay.
  escena(false);
  hecho = presentar({1, 1, 1, 1}, true);
  EXPECT_TRUE(hecho.mostrado);
  EXPECT_EQ(hecho.area_repintada, 0.0f);
  EXPECT_EQ(en(5, 5), kMarca);

  // Una capa de más: solo su rectángulo, y se copia aunque no se pida.
  escena(true);
  hecho = presentar({1, 1, 1, 1}, false);
  EXPECT_TRUE(hecho.mostrado);
  EXPECT_EQ(hecho.rectangulos, 1u);
  EXPECT_EQ(hecho.area_repintada, 10.0f * 10);
  // Y tras configurar, entero otra vez.
  compositor_->configurar_superficie(*superficie_, 40, 20);
  escena(true);
  hecho = presentar({1, 1, 1, 1}, false);
  EXPECT_TRUE(hecho.mostrado);
  EXPECT_EQ(hecho.area_repintada, 40.0f * 20);
}

TEST_F(Presentar, TrasConfigurarSeRedibujaTodo) {
  crear(40, 20);
  escena(false);
  presentar();
  // Con el mismo tamaño el búfer sigue (presentado), pero sin historia.
  compositor_->configurar_superficie(*superficie_, 40, 20);
  EXPECT_EQ(buffer_->creaciones, 1);
  EXPECT_TRUE(sup().capas_previas.empty());
  marcar();
  escena(false);
  presentar();
  EXPECT_EQ(en(35, 15), bgra(255, 255, 255, 255));
  EXPECT_EQ(en(5, 5), bgra(0, 0, 255, 255));
  // Un cambio de tamaño vuelve a crear el búfer: edad 0 y todo de nuevo.
  compositor_->configurar_superficie(*superficie_, 40, 20 + 1);
  EXPECT_EQ(buffer_->creaciones, 2);
  EXPECT_EQ(buffer_->estado(), EstadoPresentacion::NoPresentado);
  presentar();
  EXPECT_EQ(sup().capas_previas.size(), 1u);
}

TEST_F(Presentar, HistoriaDeUnaLista) {
  crear(40, 20);
  for (int i = 0; i < 4; ++i) {
    escena(i % 2 == 1);
    presentar();
    EXPECT_LE(sup().capas_previas.size(), 2u);
    EXPECT_EQ(sup().edad_maxima, i == 0 ? 0 : 1);
  }
}

TEST_F(Presentar, Captura) {
  escena(true);
  const d::Vista vista{4, 2, 40, 20, 0.1f};
  auto rgba = r_->captura(vista, {0, 1, 0, 1});
  ASSERT_EQ(rgba.size(), 4u * 2 * 4);
  // A escala 0,1: el primer píxel es del cuadro rojo, el tercero del azul.
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin() + 8, rgba.begin() + 12), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin() + 12, rgba.begin() + 16), (std::vector<std::uint8_t>{0, 255, 0, 255}));
  EXPECT_TRUE(r_->captura({0, 2, 0, 2, 1}, {0, 0, 0, 1}).empty());
}

TEST(CompositorMuerte, Invariantes) {
  prueba::MotorPrueba motor;
  auto c = std::move(*compositor::crear({}, std::nullopt, motor,
                                        [](d::VentanaNativa) { return std::make_unique<prueba::BufferEnMemoria>(); }));
  auto r = c->crear_renderizador();
  auto s = c->crear_superficie({}, 10, 10);
  EXPECT_DEATH(r->presentar(*s, {0x20000000, 1, 1, 1, 1}, {0, 0, 0, 1}, {}), "Create pixel map");
  EXPECT_DEATH(r->presentar(*s, {20, 20, 20, 20, 1}, {0, 0, 0, 1}, {}), "Create pixel map");
  EXPECT_DEATH(c->configurar_superficie(*s, 0x80000000u, 1), "Resize surface");
  EXPECT_DEATH(r->presentar(*s, {10, 10, 10, 10, 1}, {2, 0, 0, 1}, {}), "Convert color");
  auto sin = c->crear_superficie({}, 0, 0);
  EXPECT_DEATH(r->presentar(*sin, {10, 10, 10, 10, 1}, {0, 0, 0, 1}, {}), "Present unconfigured surface");
  auto sin_buffer = std::move(*compositor::crear({}, std::nullopt, motor, [](d::VentanaNativa) {
    return std::unique_ptr<BufferPresentacion>();
  }));
  EXPECT_DEATH(sin_buffer->crear_superficie({}, 1, 1), "Create window buffer");
}

}  // namespace
}  // namespace pincel
