// El muestrario en el simulador, sin ventana (solo para pruebas): lleva la
// aplicación al estado que dicen las acciones y guarda la captura del pintor
// en un PNG. Las pruebas de la ventana de verdad comparan su captura de
// pantalla con esta, hecha con las mismas acciones.
//
//   telar-muestrario-captura [--fuentes CARPETA] [--escala E] SALIDA.png ANCHO ALTO [ACCIÓN...]
//
// Cada ACCIÓN, en coordenadas lógicas de la ventana:
//   mover:X,Y  clic:X,Y  doble:X,Y  escribir:TEXTO  rueda:X,Y,LÍNEAS  tecla:NOMBRE  fuera:
// (NOMBRE: intro, escape, tab, inicio o fin; fuera: el ratón sale de la
// ventana).

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pincel/compositor.hpp"
#include "telar/muestrario.hpp"
#include "telar/simulador.hpp"

namespace {

int uso() {
  std::fprintf(stderr,
               "uso: telar-muestrario-captura [--fuentes CARPETA] [--escala E] SALIDA.png ANCHO ALTO [ACCIÓN...]\n");
  return 2;
}

// "X,Y" o "X,Y,Z": números separados por comas.
bool numeros(std::string_view s, float* v, int n) {
  std::string t(s);
  const char* p = t.c_str();
  for (int i = 0; i < n; ++i) {
    char* fin = nullptr;
    v[i] = std::strtof(p, &fin);
    if (fin == p) return false;
    p = fin;
    if (i + 1 < n) {
      if (*p != ',') return false;
      ++p;
    }
  }
  return *p == '\0';
}

bool accion(telar::Simulador& s, std::string_view a) {
  const auto dos = a.find(':');
  if (dos == std::string_view::npos) return false;
  const std::string_view que = a.substr(0, dos), resto = a.substr(dos + 1);
  float v[3];
  if (que == "fuera") {
    s.salir();
  } else if (que == "escribir") {
    s.escribir(resto);
  } else if (que == "tecla") {
    telar::Tecla t;
    if (resto == "intro") t = telar::Tecla::Intro;
    else if (resto == "escape") t = telar::Tecla::Escape;
    else if (resto == "tab") t = telar::Tecla::Tabulador;
    else if (resto == "inicio") t = telar::Tecla::Inicio;
    else if (resto == "fin") t = telar::Tecla::Fin;
    else return false;
    s.tecla(t);
  } else if (que == "rueda") {
    if (!numeros(resto, v, 3)) return false;
    s.rueda({v[0], v[1]}, v[2]);
  } else if (que == "mover" || que == "clic" || que == "doble") {
    if (!numeros(resto, v, 2)) return false;
    if (que == "mover") s.mover({v[0], v[1]});
    else if (que == "clic") s.clic({v[0], v[1]});
    else s.clics({v[0], v[1]}, 2);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string carpeta;
  float escala = 1;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
    const std::string_view o = argv[i];
    if (o == "--fuentes") carpeta = argv[i + 1];
    else if (o == "--escala") escala = std::strtof(argv[i + 1], nullptr);
    else return uso();
  }
  if (argc - i < 3 || !(escala > 0)) return uso();
  const std::string salida = argv[i];
  const float ancho = std::strtof(argv[i + 1], nullptr), alto = std::strtof(argv[i + 2], nullptr);
  if (!(ancho > 0) || !(alto > 0)) return uso();

  telar::escritura::Motor motor(telar::muestrario::fuentes(carpeta));
  auto compositor = pincel::compositor::crear({}, std::nullopt, motor, nullptr);
  if (!compositor) {
    std::fprintf(stderr, "telar-muestrario-captura: sin compositor\n");
    return 1;
  }
  auto r = compositor.valor()->crear_renderizador();
  auto app = telar::muestrario::crear();
  telar::Simulador s(*app, motor, {ancho, alto}, escala);
  s.usar_renderizador(r.get());
  for (int j = i + 3; j < argc; ++j)
    if (!accion(s, argv[j])) {
      std::fprintf(stderr, "telar-muestrario-captura: acción no válida: %s\n", argv[j]);
      return 2;
    }
  const auto v = s.vista();
  const auto rgba = s.captura(*r);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.format = PNG_FORMAT_RGBA;
  img.width = v.ancho_fisico;
  img.height = v.alto_fisico;
  if (!png_image_write_to_file(&img, salida.c_str(), 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "telar-muestrario-captura: no se pudo escribir %s\n", salida.c_str());
    return 1;
  }
  for (const auto& linea : app->estado().registro) std::printf("%s\n", linea.c_str());
  return 0;
}
