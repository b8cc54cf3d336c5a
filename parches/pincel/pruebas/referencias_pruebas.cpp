// Imágenes de referencia: escenas pequeñas de cuadros, bordes, sombras,
// degradados, texto e iconos, capturadas y comparadas con los PNG de
// pruebas/referencias. Tolerancia: cada canal de cada píxel a 2 o menos de la
// referencia (el suavizado puede variar en una o dos unidades entre
// versiones de cairo y FreeType). Con TAVRO_REHACER_REFERENCIAS=1 las
// pruebas escriben los PNG en vez de compararlos
// (scripts/rehacer-referencias-pincel).

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <numbers>

#include "comun.hpp"
#include "lib/renderizador.hpp"
#include "motor_prueba.hpp"

namespace pincel {
namespace {

namespace d = telar::dibujo;

// Reading and writing share this path, so a rewritten PNG lands where the next comparison looks
// for it.
std::string ruta_de(const std::string& nombre) {
  return std::string(TAVRO_FUENTES) + "/parches/pincel/pruebas/referencias/" + nombre + ".png";
}

// The ASSERT macros return from this function only, not from the test that called it, so a missing
// or mismatched reference does not stop the captures that follow. They also require it to return
// void.
void comparar_o_escribir(const std::string& nombre, const std::vector<std::uint8_t>& rgba, std::uint32_t w,
                         std::uint32_t h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.format = PNG_FORMAT_RGBA;
  img.width = w;
  img.height = h;
  const char* rehacer = std::getenv("TAVRO_REHACER_REFERENCIAS");
  // Just the exact value "1" rewrites; with any other value, or none, the images are compared.
  if (rehacer && std::string(rehacer) == "1") {
    ASSERT_TRUE(png_image_write_to_file(&img, ruta_de(nombre).c_str(), 0, rgba.data(), 0, nullptr)) << nombre;
    return;
  }
  png_image ref{};
  ref.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&ref, ruta_de(nombre).c_str())) << "falta " << ruta_de(nombre);
  // Set between the two read calls, this makes libpng convert whatever the file stores to RGBA, so
  // byte i is the same channel on both sides.
  ref.format = PNG_FORMAT_RGBA;
  // The sizes must match before the loop, which walks the reference and uses the same index on the
  // capture.
  ASSERT_EQ(ref.width, w);
  ASSERT_EQ(ref.height, h);
  std::vector<std::uint8_t> esperado(PNG_IMAGE_SIZE(ref));
  ASSERT_TRUE(png_image_finish_read(&ref, nullptr, esperado.data(), 0, nullptr));
  int mayor = 0;
  std::size_t donde = 0;
  for (std::size_t i = 0; i < esperado.size(); ++i) {
    int dif = std::abs(int(esperado[i]) - int(rgba[i]));
    // Strictly greater, so among equal differences the first one in reading order is reported.
    if (dif > mayor) {
      mayor = dif;
      // Four channels per pixel: byte 9 belongs to pixel 2.
      donde = i / 4;
    }
  }
  // The pixel number turns back into column and row: with a width of 240, pixel 500 is (20, 2). A
  // difference of 2 passes and 3 fails.
  EXPECT_LE(mayor, 2) << nombre << ": píxel (" << donde % w << ", " << donde / w << ")";
}

class Referencias : public ::testing::Test {
 protected:
  d::CapaDibujo& capa() { return r.pila().actual(); }
  // Scenes are written in logical units and the PNG has the physical size, with fractions cut off:
  // 240 × 140 at scale 2 is compared as 480 × 280, and 160 × 40 at 1.5 as 240 × 60.
  void capturar(const std::string& nombre, float escala, std::uint32_t w, std::uint32_t h, d::Color fondo) {
    const d::Vista vista{static_cast<std::uint32_t>(w * escala), static_cast<std::uint32_t>(h * escala),
                         static_cast<float>(w), static_cast<float>(h), escala};
    comparar_o_escribir(nombre, r.captura(vista, fondo), vista.ancho_fisico, vista.alto_fisico);
  }
  // Pushes one text straight into the layer, with y as the top of its box and a line height of 1.3
  // times the size: 20.8 for size 16. The clip of 1000 × 1000 is larger than the scenes here, so
  // it is not what cuts the text.
  void texto(const std::string& s, float x, float y, float tamano, d::Color color, const char* familia = "sans-serif",
             d::AlineacionH h = d::AlineacionH::Izquierda) {
    d::TextoCapa::Cacheado t;
    t.contenido = s;
    t.limites = {x, y, 300, tamano * 1.3f};
    t.tamano = tamano;
    t.alto_linea = tamano * 1.3f;
    t.fuente.familia = familia;
    t.alineacion_h = h;
    t.recorte = {0, 0, 1000, 1000};
    t.color = color;
    capa().textos.push_back({d::ElementoCapa<d::TextoCapa>::Vivo{{t}}});
  }

  // Declared before the renderer, which receives it by reference: members are built in this order
  // and destroyed in reverse, so the engine outlives its user.
  prueba::MotorPrueba motor;
  Renderizador r{{}, 16, motor};
};

// One scene for both scales. Each quad exercises a different branch of dibujar_cuadro: blurred and
// hard shadows, solid and gradient fills, and borders with and without the corner mask.
void escena_cuadros(d::CapaDibujo& c) {
  // Una tarjeta con sombra, radio 12 y borde de 1.
  c.cuadros.push_back(prueba::cuadro({16, 12, 120, 70}, {1, 1, 1, 1}, 12, 1, {0.8f, 0.8f, 0.8f, 1},
                                     {{0, 0, 0, 0.3f}, {0, 6}, 12}));
  // Botón verde sin borde con sombra dura.
  c.cuadros.push_back(prueba::cuadro({28, 30, 60, 24}, {0.184f, 0.478f, 0.306f, 1}, 6, 0, {0, 0, 0, 0},
                                     {{0, 0, 0, 0.5f}, {2, 2}, 0}));
  // Un círculo con borde grueso.
  c.cuadros.push_back(prueba::cuadro({160, 16, 40, 40}, {0.96f, 0.76f, 0.2f, 1}, 20, 4, {0.66f, 0.2f, 0.18f, 1}));
  // Degradado horizontal de tres paradas.
  d::Cuadro g;
  g.limites = {150, 70, 80, 36};
  g.borde = {{0.1f, 0.1f, 0.1f, 1}, 2, {4, 4, 4, 4}};
  d::DegradadoLineal dg;
  // Angle 0 points up, so a quarter turn runs left to right: here from x = 150 to x = 230.
  dg.angulo = std::numbers::pi_v<float> / 2;
  dg.paradas[0] = d::ParadaColor{0, {1, 0, 0, 1}};
  dg.paradas[1] = d::ParadaColor{0.5f, {0, 1, 0, 1}};
  // Slots 2 and 3 stay empty on purpose of the scene: crear_degradado has to skip the gap and
  // still take this stop.
  dg.paradas[4] = d::ParadaColor{1, {0, 0, 1, 1}};
  c.cuadros.push_back({g, {d::Fondo::Degradado{dg}}});
  // Esquinas más cerradas que medio borde: el borde se recorta con la forma.
  c.cuadros.push_back(prueba::cuadro({20, 96, 100, 16}, {0.9f, 0.9f, 1, 1}, 1, 3, {0.2f, 0.2f, 0.6f, 1}));
  // Radios distintos y fondo translúcido.
  d::Cuadro q;
  q.limites = {130, 112, 60, 20};
  // Radii go clockwise from the top left, so only the top left and bottom right are round. Their
  // 10 is exactly half the height of 20, the largest radius that radios_de_relleno lets through.
  q.borde = {{0, 0, 0, 1}, 1, {10, 0, 10, 0}};
  c.cuadros.push_back({q, d::Fondo::de_color({0.2f, 0.4f, 0.8f, 0.5f})});
}

TEST_F(Referencias, Cuadros) {
  for (float escala : {1.0f, 2.0f}) {
    // The same renderer draws both scales, so the stack is reset before the scene is pushed again.
    r.pila().reiniciar({0, 0, 240, 140});
    escena_cuadros(capa());
    capturar(escala == 1 ? "cuadros" : "cuadros-escala2", escala, 240, 140, {0.969f, 0.969f, 0.969f, 1});
  }
}

// Covers characters of more than one UTF-8 byte, the monospaced face, right alignment and a
// translucent color, then light text on a dark background at scale 2.
TEST_F(Referencias, Texto) {
  r.pila().reiniciar({0, 0, 300, 130});
  texto("Tavro: red privada cifrada", 8, 6, 16, {0.125f, 0.129f, 0.141f, 1});
  texto("Ñandú, pingüino, ¿acción?", 8, 30, 14, {0.184f, 0.478f, 0.306f, 1});
  texto("10.42.0.7  fd7a:115c::1", 8, 52, 14, {0.2f, 0.2f, 0.2f, 1}, "monospace");
  texto("texto tenue a 12", 8, 76, 12, {0.4f, 0.4f, 0.4f, 1});
  texto("derecha", 292, 96, 16, {0.66f, 0.2f, 0.18f, 0.8f}, "sans-serif", d::AlineacionH::Derecha);
  capturar("texto", 1, 300, 130, {1, 1, 1, 1});
  r.pila().reiniciar({0, 0, 300, 130});
  texto("Escala 2: Confirmar", 8, 6, 16, {0.91f, 0.91f, 0.92f, 1});
  // Captures less than the 300 × 130 of the layer: 190 × 30 at scale 2 gives a PNG of 380 × 60.
  capturar("texto-escala2", 2, 190, 30, {0.11f, 0.11f, 0.118f, 1});
}

TEST_F(Referencias, Iconos) {
  const std::string marca =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
      R"(<circle cx="12" cy="12" r="10" fill="#2e6b4a"/>)"
      R"(<path d="M7 12.5l3.2 3.2L17 9" fill="none" stroke="#ffffff" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/></svg>)";
  const std::string aviso =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
      R"(<path d="M12 2L23 21H1Z" fill="#d9a23a"/><rect x="11" y="8" width="2" height="7" fill="#000"/>)"
      R"(<circle cx="12" cy="18" r="1.3" fill="#000"/></svg>)";
  // Each call makes a new copy of the bytes, but a given id goes with the same document throughout
  // the test.
  auto manejador = [](std::uint64_t id, const std::string& s) {
    return d::ManejadorSvg{id, {std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end())}};
  };
  // Without a tint the icon keeps its own colors; with one, only the drawn alpha counts. The tick
  // and the exclamation mark lie inside opaque shapes, so the tinted icons come out as a plain
  // disc and a plain triangle.
  auto icono = [&](const d::ManejadorSvg& m, d::Rectangulo lim, std::optional<d::Color> tinte, float opacidad = 1) {
    d::ImagenCapa::Vectorial v;
    v.svg = m;
    v.limites = lim;
    v.tinte = tinte;
    v.opacidad = opacidad;
    capa().imagenes.push_back({v});
  };
  // At 1.5 the boxes still fall on whole pixels: 24 becomes 36, 16 becomes 24 and 32 becomes 48.
  // The differences therefore come from the drawing at each size and not from fractional
  // positions.
  for (float escala : {1.0f, 1.5f}) {
    r.pila().reiniciar({0, 0, 160, 40});
    icono(manejador(1, marca), {8, 8, 24, 24}, std::nullopt);
    icono(manejador(2, aviso), {40, 8, 24, 24}, std::nullopt);
    icono(manejador(2, aviso), {72, 8, 24, 24}, d::Color{0.66f, 0.2f, 0.18f, 1});
    icono(manejador(1, marca), {104, 12, 16, 16}, std::nullopt, 0.5f);
    icono(manejador(1, marca), {128, 4, 32, 32}, d::Color{0.2f, 0.2f, 0.6f, 1});
    capturar(escala == 1 ? "iconos" : "iconos-escala1_5", escala, 160, 40, {1, 1, 1, 1});
  }
}

}  // namespace
}  // namespace pincel
