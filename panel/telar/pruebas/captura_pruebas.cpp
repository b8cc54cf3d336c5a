// Capturas del muestrario con el simulador y el pintor: los píxeles de
// lugares conocidos tienen los colores del tema. Con TELAR_CAPTURA=ruta deja
// la captura en PPM para mirarla.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "comun.hpp"
#include "pincel/compositor.hpp"
#include "telar/muestrario.hpp"

namespace telar {
namespace {

std::array<int, 3> pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t ancho, float x, float y) {
  const std::size_t i = (static_cast<std::size_t>(y) * ancho + static_cast<std::size_t>(x)) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

std::array<int, 3> bytes(Color c) {
  return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
          static_cast<int>(std::lround(c.b * 255))};
}

void cerca(std::array<int, 3> a, std::array<int, 3> b, const char* que) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 2) << que << " canal " << k;
}

TEST(Captura, MuestrarioConElPintor) {
  auto compositor = pincel::compositor::crear({}, std::nullopt, prueba::motor(), nullptr);
  ASSERT_TRUE(compositor);
  auto r = compositor.valor()->crear_renderizador();
  for (float escala : {1.0f, 2.0f}) {
    auto app = muestrario::crear();
    Simulador s(*app, prueba::motor(), {720, 520}, escala);
    s.usar_renderizador(r.get());
    auto pulsar = s.por_texto("Pulsar");
    ASSERT_TRUE(pulsar);
    const auto v = s.vista();
    auto rgba = s.captura(*r);
    ASSERT_EQ(rgba.size(), std::size_t{v.ancho_fisico} * v.alto_fisico * 4);
    const Tema t = Tema::claro();
    cerca(pixel(rgba, v.ancho_fisico, 2 * escala, 2 * escala), bytes(t.paleta.fondo), "fondo");
    // Dentro del botón, a la izquierda de su texto: el primario.
    cerca(pixel(rgba, v.ancho_fisico, (pulsar->limites.x + 3) * escala, (pulsar->limites.y + 3) * escala),
          bytes(t.extendida.primario.base.color), "botón primario");
    if (const char* ruta = std::getenv("TELAR_CAPTURA")) {
      std::ofstream f(std::string(ruta) + "-" + std::to_string(static_cast<int>(escala)) + ".ppm", std::ios::binary);
      f << "P6\n" << v.ancho_fisico << " " << v.alto_fisico << "\n255\n";
      for (std::size_t i = 0; i < rgba.size(); i += 4) f.write(reinterpret_cast<const char*>(&rgba[i]), 3);
    }
  }
}

}  // namespace
}  // namespace telar
