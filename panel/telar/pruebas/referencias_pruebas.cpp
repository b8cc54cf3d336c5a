// Imágenes de referencia de los controles: el simulador los lleva a estados
// conocidos (encima, pulsado, enfocado con selección, marcado, desactivado,
// menú abierto) con las dos paletas, y a escala 2, y el pintor los captura.
// Se comparan con los PNG de pruebas/referencias. Tolerancia: cada canal de
// cada píxel a 2 o menos de la referencia (el suavizado puede variar en una
// o dos unidades entre versiones de cairo y FreeType). Con
// TAVRO_REHACER_REFERENCIAS=1 se escriben los PNG en vez de compararlos
// (scripts/rehacer-referencias-telar).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>

#include "comun.hpp"
#include "pincel/compositor.hpp"

namespace telar {
namespace {

using namespace std::chrono_literals;

std::string ruta_de(const std::string& nombre) {
  return std::string(TAVRO_FUENTES) + "/panel/telar/pruebas/referencias/" + nombre + ".png";
}

void comparar_o_escribir(const std::string& nombre, const std::vector<std::uint8_t>& rgba, std::uint32_t w,
                         std::uint32_t h) {
  ASSERT_EQ(rgba.size(), std::size_t{w} * h * 4) << nombre;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.format = PNG_FORMAT_RGBA;
  img.width = w;
  img.height = h;
  const char* rehacer = std::getenv("TAVRO_REHACER_REFERENCIAS");
  if (rehacer && std::string(rehacer) == "1") {
    ASSERT_TRUE(png_image_write_to_file(&img, ruta_de(nombre).c_str(), 0, rgba.data(), 0, nullptr)) << nombre;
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
  int mayor = 0;
  std::size_t donde = 0;
  for (std::size_t i = 0; i < esperado.size(); ++i) {
    const int dif = std::abs(int(esperado[i]) - int(rgba[i]));
    if (dif > mayor) {
      mayor = dif;
      donde = i / 4;
    }
  }
  EXPECT_LE(mayor, 2) << nombre << ": píxel (" << donde % w << ", " << donde / w << ")";
}

struct Valor {
  std::string texto;
};

// Los controles en sus estados: un botón de cada estilo, uno desactivado,
// entradas vacía y con valor, casillas e interruptores en los dos valores y
// una lista desplegable con una elegida.
Elemento controles(const std::string& valor) {
  auto nada = [](bool) { return Mensaje(Valor{}); };
  return Elemento(
      columna(fila(boton(Elemento(texto("Primario").tamano(14))).al_pulsar(Mensaje(Valor{})),
                   boton(Elemento(texto("Secundario").tamano(14))).al_pulsar(Mensaje(Valor{})).estilo(estilo::boton_secundario),
                   boton(Elemento(texto("Inactivo").tamano(14))))
                  .espacio(8),
              fila(entrada_texto("Vacía", "").al_escribir([](std::string s) { return Mensaje(Valor{std::move(s)}); })
                       .tamano(14)
                       .id("vacia"),
                   entrada_texto("Nombre", valor)
                       .al_escribir([](std::string s) { return Mensaje(Valor{std::move(s)}); })
                       .tamano(14)
                       .id("valor"))
                  .espacio(8),
              fila(casilla("Sí", true).al_cambiar(nada).tamano_texto(14), casilla("No", false).al_cambiar(nada).tamano_texto(14),
                   interruptor("On", true).al_cambiar(nada).tamano_texto(14),
                   interruptor("Off", false).al_cambiar(nada).tamano_texto(14))
                  .espacio(12)
                  .alinear(Alineacion::Centro),
              desplegable<std::string>({"TCP", "UDP", "Todo"}, std::string("UDP"), [](const std::string& s) { return s; },
                                       [](std::string s) { return Mensaje(Valor{std::move(s)}); })
                  .tamano(14))
          .espacio(10)
          .relleno(10));
}

class ReferenciasTelar : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = pincel::compositor::crear({}, std::nullopt, prueba::motor(), nullptr);
    ASSERT_TRUE(c);
    compositor_ = std::move(c).valor();
    r_ = compositor_->crear_renderizador();
  }
  void capturar(Simulador& s, const std::string& nombre) {
    const auto v = s.vista();
    comparar_o_escribir(nombre, s.captura(*r_), v.ancho_fisico, v.alto_fisico);
  }
  std::unique_ptr<dibujo::Compositor> compositor_;
  std::unique_ptr<dibujo::Renderizador> r_;
};

// La entrada con valor enfocada con «tavro» seleccionado y el ratón encima
// del primario; en las dos paletas y, la clara, a escala 2. Después, con la
// clara, el secundario pulsado (la pulsación quita el foco a la entrada).
TEST_F(ReferenciasTelar, EstadosDeLosControles) {
  struct Caso {
    const char* nombre;
    Tema tema;
    float escala;
  };
  for (const auto& c : {Caso{"controles-claro", Tema::claro(), 1}, Caso{"controles-oscuro", Tema::oscuro(), 1},
                        Caso{"controles-claro-escala2", Tema::claro(), 2}}) {
    SCOPED_TRACE(c.nombre);
    AplicacionElemento app([] { return controles("hola tavro"); }, c.tema);
    Simulador s(app, prueba::motor(), {340, 190}, c.escala);
    s.usar_renderizador(r_.get());
    auto valor = s.por_id("valor");
    ASSERT_TRUE(valor);
    s.clic(valor->centro());
    s.tecla(Tecla::Fin);
    for (int i = 0; i < 5; ++i) s.tecla(Tecla::Izquierda, {true, false, false, false});
    s.mover(s.por_texto("Primario")->centro());
    capturar(s, c.nombre);
    if (c.escala != 1 || c.tema.extendida.oscuro) continue;
    auto secundario = s.por_texto("Secundario");
    ASSERT_TRUE(secundario);
    s.pulsar(secundario->centro());
    capturar(s, "controles-claro-pulsado");
  }
}

// La lista abierta con el ratón sobre una opción, y un consejo a la vista.
TEST_F(ReferenciasTelar, MenuAbiertoYConsejo) {
  for (const auto& [nombre, tema] : {std::pair{"menu-claro", Tema::claro()}, std::pair{"menu-oscuro", Tema::oscuro()}}) {
    SCOPED_TRACE(nombre);
    AplicacionElemento app(
        [] {
          return Elemento(
              fila(desplegable<std::string>({"alfa", "beta", "gamma"}, std::nullopt, [](const std::string& s) { return s; },
                                            [](std::string s) { return Mensaje(Valor{std::move(s)}); })
                       .marcador(std::string("Elige"))
                       .tamano(14)
                       .ancho(Longitud::fija(120)),
                   consejo(Elemento(texto("?").tamano(14)), Elemento(texto("Ayuda").tamano(12)), Posicion::Abajo).espera(100ms))
                  .espacio(40)
                  .relleno(10));
        },
        tema);
    Simulador s(app, prueba::motor(), {240, 150});
    s.usar_renderizador(r_.get());
    ASSERT_TRUE(s.clic_en("Elige"));
    auto beta = s.por_texto("beta");
    ASSERT_TRUE(beta);
    s.mover(beta->centro());
    capturar(s, std::string(nombre));
    // El consejo: el ratón sobre «?» pasada la espera (cerrando antes el menú).
    s.tecla(Tecla::Escape);
    s.mover(s.por_texto("?")->centro());
    s.avanzar(100ms);
    ASSERT_TRUE(s.por_texto("Ayuda"));
    capturar(s, std::string(nombre) + "-consejo");
  }
}

}  // namespace
}  // namespace telar
