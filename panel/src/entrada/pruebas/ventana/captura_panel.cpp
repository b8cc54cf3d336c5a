// El panel en el simulador, sin ventana (solo para pruebas): el estado del
// arranque o, con ARCHIVO, el que deja la actualización de verdad cuando la
// petición del estado falla con el texto de ese archivo (UTF-8), dibujado
// con las fuentes del sistema y el tema del panel, como la ventana. La
// prueba de la ventana compara su captura de pantalla con este PNG.
//
//   tavro-panel-captura SALIDA.png ANCHO ALTO [ARCHIVO]
//
// El texto va en un archivo y no en la línea de órdenes: así llega entero
// aunque el programa corra bajo Wine, cuya página de códigos no es UTF-8.

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "panel/panel.hpp"
#include "panel/tema.hpp"
#include "pincel/compositor.hpp"
#include "telar/simulador.hpp"
#include "telar/texto/fuentes_sistema.hpp"

namespace {

int uso() {
  std::fprintf(stderr, "uso: tavro-panel-captura SALIDA.png ANCHO ALTO [ARCHIVO]\n");
  return 2;
}

// La vista y el tema del panel; los mensajes de los controles no se usan.
class PanelQuieto final : public telar::Aplicacion {
 public:
  explicit PanelQuieto(panel::Panel p) : panel_(std::move(p)) {}
  telar::Tarea actualizar(telar::Mensaje) override { return {}; }
  telar::Elemento vista() override { return panel_.vista(); }
  telar::Tema tema() override { return panel::tema(panel_.oscuro); }

 private:
  panel::Panel panel_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return uso();
  const std::string salida = argv[1];
  const float ancho = std::strtof(argv[2], nullptr), alto = std::strtof(argv[3], nullptr);
  if (!(ancho > 0) || !(alto > 0)) return uso();

  // Lo mismo que arma el programa sin --config y sin servicio que responda.
  panel::Panel p(panel::ClienteServicio{"tavro.exe", std::nullopt, std::string("\\\\.\\pipe\\tavro")});
  if (argc == 5) {
    std::ifstream f(argv[4], std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "tavro-panel-captura: no se pudo leer %s\n", argv[4]);
      return 1;
    }
    std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.pop_back();
    (void)p.actualizar(panel::MensajePanel(
        panel::MensajePanel::Estado{panel::Respuesta<proto::RespuestaApi>::mal(std::move(texto))}));
  }

  telar::escritura::Motor motor(telar::escritura::fuentes_del_sistema());
  auto compositor = pincel::compositor::crear({}, std::nullopt, motor, nullptr);
  if (!compositor) {
    std::fprintf(stderr, "tavro-panel-captura: sin compositor\n");
    return 1;
  }
  auto r = compositor.valor()->crear_renderizador();
  PanelQuieto app(std::move(p));
  telar::Simulador s(app, motor, {ancho, alto});
  s.usar_renderizador(r.get());
  const auto v = s.vista();
  const auto rgba = s.captura(*r);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.format = PNG_FORMAT_RGBA;
  img.width = v.ancho_fisico;
  img.height = v.alto_fisico;
  if (!png_image_write_to_file(&img, salida.c_str(), 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "tavro-panel-captura: no se pudo escribir %s\n", salida.c_str());
    return 1;
  }
  return 0;
}
