// La página sencilla dibujada por el pintor en las dos paletas: el fondo es
// el de la paleta y el botón de las redes, el primario. Con PANEL_CAPTURA=ruta
// deja las capturas en PPM para mirarlas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "panel/aplicacion_panel.hpp"
#include "panel/tema.hpp"
#include "pincel/compositor.hpp"
#include "telar/simulador.hpp"
#include "telar/texto/fuentes_sistema.hpp"

namespace panel {
namespace {

// Built on the first call and kept, so the fonts are loaded once and the compositor and both
// simulators share one engine.
telar::escritura::Motor& motor_texto() {
  static telar::escritura::Motor m(telar::escritura::fuentes_del_sistema());
  return m;
}

// Rows follow one another without padding, so point (1000, 600) in a 1040-wide image starts at
// (600 * 1040 + 1000) * 4 = 2500000. The fraction of x and y is dropped, alpha is left out, and
// the point must lie inside the image because nothing checks it.
std::array<int, 3> pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t ancho, float x, float y) {
  const std::size_t i = (static_cast<std::size_t>(y) * ancho + static_cast<std::size_t>(x)) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

std::array<int, 3> bytes(telar::Color c) {
  // Rounds to the nearest byte: 0.5 gives 127.5 and so 128.
  return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
          static_cast<int>(std::lround(c.b * 255))};
}

// Una aplicación que solo dibuja el estado dado, sin tareas.
struct SoloVista final : telar::Aplicacion {
  // Held by reference, so the Panel must outlive this object.
  const Panel& p;
  explicit SoloVista(const Panel& x) : p(x) {}
  telar::Tarea actualizar(telar::Mensaje) override { return {}; }
  telar::Elemento vista() override { return vista_sencilla(p); }
  telar::Tema tema() override { return panel::tema(p.oscuro); }
};

TEST(VistaSencilla, LasDosPaletas) {
  auto compositor = pincel::compositor::crear({}, std::nullopt, motor_texto(), nullptr);
  ASSERT_TRUE(compositor);
  auto r = compositor.valor()->crear_renderizador();
  for (bool oscuro : {false, true}) {
    Panel p({"tavro", std::nullopt, std::string("x")});
    p.oscuro = oscuro;
    // The reply is handed to the panel as a message and the returned work is dropped, so the test
    // needs no real service to answer.
    proto::RespuestaApi resp;
    resp.red = "casa";
    resp.dominio = "casa.internal";
    resp.equipos.resize(2);
    resp.equipos[0].nombre = "portatil";
    resp.equipos[0].yo = true;
    resp.equipos[1].nombre = "nas";
    (void)p.actualizar(MensajePanel::Estado{Respuesta<proto::RespuestaApi>::bien(resp)});
    p.aviso = Aviso{true, "Cambios de «nas» guardados."};
    SoloVista app(p);
    telar::Simulador s(app, motor_texto(), {1040, 660});
    s.usar_renderizador(r.get());
    EXPECT_TRUE(s.por_texto("Red: casa (casa.internal)"));
    EXPECT_TRUE(s.por_texto("portatil · este equipo"));
    EXPECT_TRUE(s.por_texto("Cambios de «nas» guardados."));
    auto boton = s.por_texto("Ver las redes de este equipo");
    ASSERT_TRUE(boton);
    const auto v = s.vista();
    auto rgba = s.captura(*r);
    const telar::Tema t = tema(oscuro);
    EXPECT_EQ(pixel(rgba, v.ancho_fisico, 1000, 600), bytes(t.paleta.fondo));
    const auto dentro = pixel(rgba, v.ancho_fisico, boton->limites.x + 3, boton->limites.y + 3);
    const auto primario = bytes(t.extendida.primario.base.color);
    // The background must match exactly, while the button may differ by up to 2 in each channel.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(dentro[k], primario[k], 2);
    if (const char* ruta = std::getenv("PANEL_CAPTURA")) {
      // PANEL_CAPTURA=/tmp/p gives /tmp/p-claro.ppm and /tmp/p-oscuro.ppm.
      std::ofstream f(std::string(ruta) + (oscuro ? "-oscuro" : "-claro") + ".ppm", std::ios::binary);
      f << "P6\n" << v.ancho_fisico << " " << v.alto_fisico << "\n255\n";
      // PPM has no alpha, so each step moves four bytes on but writes three.
      for (std::size_t i = 0; i < rgba.size(); i += 4) f.write(reinterpret_cast<const char*>(&rgba[i]), 3);
    }
  }
}

}  // namespace
}  // namespace panel
