// Capturas de referencia de las páginas, en las dos paletas a escala 1 y una
// a escala 2, comparadas con los PNG de pruebas/capturas. Tolerancia: cada
// canal a 2 o menos de la referencia en todos los píxeles salvo, a lo sumo,
// uno de cada mil (el suavizado del texto puede cambiar en algún borde entre
// versiones de FreeType). Con TAVRO_REHACER_CAPTURAS=1 se escriben los PNG
// en vez de compararlos (scripts/rehacer-capturas-panel); con
// TAVRO_MIRAR_CAPTURAS=carpeta se dejan además en esa carpeta para mirarlos.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>

#include "capturas.hpp"
#include "estados.hpp"
#include "pincel/compositor.hpp"

namespace panel {
namespace {

std::string ruta_de(const std::string& nombre) {
  return std::string(TAVRO_FUENTES) + "/panel/src/paginas/pruebas/capturas/" + nombre + ".png";
}

bool escribir_png(const std::string& ruta, const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.format = PNG_FORMAT_RGBA;
  img.width = w;
  img.height = h;
  return png_image_write_to_file(&img, ruta.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

void comparar_o_escribir(const std::string& nombre, const std::vector<std::uint8_t>& rgba, std::uint32_t w,
                         std::uint32_t h) {
  if (const char* mirar = std::getenv("TAVRO_MIRAR_CAPTURAS")) {
    EXPECT_TRUE(escribir_png(std::string(mirar) + "/" + nombre + ".png", rgba, w, h));
  }
  const char* rehacer = std::getenv("TAVRO_REHACER_CAPTURAS");
  if (rehacer && std::string(rehacer) == "1") {
    ASSERT_TRUE(escribir_png(ruta_de(nombre), rgba, w, h)) << nombre;
    return;
  }
  png_image ref{};
  ref.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&ref, ruta_de(nombre).c_str())) << "falta " << ruta_de(nombre);
  ref.format = PNG_FORMAT_RGBA;
  ASSERT_EQ(ref.width, w) << nombre;
  ASSERT_EQ(ref.height, h) << nombre;
  std::vector<std::uint8_t> esperado(PNG_IMAGE_SIZE(ref));
  ASSERT_TRUE(png_image_finish_read(&ref, nullptr, esperado.data(), 0, nullptr));
  std::size_t distintos = 0, primero = 0;
  for (std::size_t i = 0; i < esperado.size(); i += 4) {
    bool distinto = false;
    for (std::size_t k = 0; k < 4; ++k) distinto |= std::abs(int(esperado[i + k]) - int(rgba[i + k])) > 2;
    if (distinto && distintos++ == 0) primero = i / 4;
  }
  EXPECT_LE(distintos, std::size_t{w} * h / 1000)
      << nombre << ": " << distintos << " píxeles distintos; el primero (" << primero % w << ", " << primero / w << ")";
}

TEST(Capturas, CadaPaginaEnLasDosPaletas) {
  auto compositor = pincel::compositor::crear({}, std::nullopt, prueba::motor(), nullptr);
  ASSERT_TRUE(compositor);
  auto r = compositor.valor()->crear_renderizador();
  for (const auto& c : prueba::casos_de_captura()) {
    for (bool oscuro : {false, true}) {
      for (float escala : {1.0f, 2.0f}) {
        if (escala == 2 && (oscuro || !c.escala_doble)) continue;
        Panel p = c.crear();
        p.oscuro = oscuro;
        prueba::Ventana v(std::move(p), escala);
        v.sim.usar_renderizador(r.get());
        if (c.preparar) c.preparar(v);
        const auto vista = v.sim.vista();
        const auto rgba = v.sim.captura(*r);
        comparar_o_escribir(c.nombre + (oscuro ? "-oscuro" : "-claro") + (escala == 2 ? "-x2" : ""), rgba,
                            vista.ancho_fisico, vista.alto_fisico);
      }
    }
  }
}

}  // namespace
}  // namespace panel
