// La ventana de ejemplo (solo para pruebas): el muestrario con todos los
// controles en una ventana de verdad, presentada por el pintor. Escribe en
// la salida una línea por cuadro presentado y por mensaje, para que la
// prueba espere a cada cosa:
//
//   presenta VIA          por dónde llegan los cuadros (seccion-dib, mit-shm o
//                         xputimage), antes del primero
//   control C X Y         dónde está el control C (centro lógico), tras el primero
//   cuadro N ANCHO ALTO   se presentó el cuadro N (tamaño físico)
//   <registro>            lo que dejó la actualización (nombre X, elegido X...)
//
//   telar-muestrario [--fuentes CARPETA] [--escala E] [--tamano ANCHOxALTO] [--icono]
//
// Con --fuentes usa las DejaVu de esa carpeta en vez de las del sistema;
// --escala fija la escala (si no, la del sistema), --tamano el tamaño
// lógico (720x520) e --icono le pone un icono de 32 × 32, rojo arriba y
// azul abajo.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "buffer_ventana.hpp"
#include "pincel/compositor.hpp"
#include "pincel/presentacion.hpp"
#include "telar/muestrario.hpp"
#include "telar/ventana.hpp"

namespace {

// El búfer de la ventana (MIT-SHM o sección DIB) visto como el búfer de
// presentación que pide el compositor.
class BufferDeVentana final : public pincel::BufferPresentacion {
 public:
  explicit BufferDeVentana(tavro::pincel::BufferVentana b) : b_(std::move(b)) {}
  void configurar(std::int32_t ancho, std::int32_t alto) override {
    if (!b_.configurar(ancho, alto)) {
      std::fprintf(stderr, "muestrario: no se pudo dar tamaño al búfer\n");
      std::abort();
    }
  }
  pincel::EstadoPresentacion estado() const override {
    switch (b_.estado()) {
      case tavro::pincel::EstadoPresentacion::sin_buffer: return pincel::EstadoPresentacion::SinBuffer;
      case tavro::pincel::EstadoPresentacion::sin_presentar: return pincel::EstadoPresentacion::NoPresentado;
      case tavro::pincel::EstadoPresentacion::presentado: return pincel::EstadoPresentacion::Presentado;
    }
    return pincel::EstadoPresentacion::SinBuffer;
  }
  std::uint32_t* pixeles() override { return b_.pixeles(); }
  std::int32_t ancho() const override { return b_.ancho(); }
  std::int32_t alto() const override { return b_.alto(); }
  void mostrar() override {
    if (!dicho_) {
      std::printf("presenta %s\n", b_.via());
      dicho_ = true;
    }
    (void)b_.presentar();
  }

 private:
  tavro::pincel::BufferVentana b_;
  bool dicho_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::string carpeta;
  std::optional<float> escala;
  telar::Tamano tamano{720, 520};
  bool icono = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view o = argv[i];
    if (o == "--fuentes" && i + 1 < argc) {
      carpeta = argv[++i];
    } else if (o == "--escala" && i + 1 < argc) {
      escala = std::strtof(argv[++i], nullptr);
    } else if (o == "--tamano" && i + 1 < argc && std::sscanf(argv[i + 1], "%fx%f", &tamano.ancho, &tamano.alto) == 2) {
      ++i;
    } else if (o == "--icono") {
      icono = true;
    } else {
      std::fprintf(stderr, "uso: telar-muestrario [--fuentes CARPETA] [--escala E] [--tamano ANCHOxALTO] [--icono]\n");
      return 2;
    }
  }
  telar::escritura::Motor motor(telar::muestrario::fuentes(carpeta));
  auto compositor = pincel::compositor::crear(
      {}, std::nullopt, motor, [](telar::dibujo::VentanaNativa n) -> std::unique_ptr<pincel::BufferPresentacion> {
        auto b = tavro::pincel::BufferVentana::crear(n);
        if (!b) return nullptr;
        return std::make_unique<BufferDeVentana>(std::move(b).valor());
      });
  if (!compositor) {
    std::fprintf(stderr, "muestrario: sin compositor\n");
    return 1;
  }
  auto app = telar::muestrario::crear();
  std::size_t vistos = 0;
  telar::AjustesVentana ajustes;
  ajustes.titulo = "Muestrario";
  ajustes.tamano = tamano;
  ajustes.escala = escala;
  if (icono) {
    // 32 × 32: la mitad de arriba roja, la de abajo azul (la prueba lo lee
    // de la ventana).
    telar::IconoVentana ic;
    ic.ancho = ic.alto = 32;
    for (std::uint32_t y = 0; y < 32; ++y)
      for (std::uint32_t x = 0; x < 32; ++x) {
        const std::uint8_t px[4] = {static_cast<std::uint8_t>(y < 16 ? 255 : 0), 0, static_cast<std::uint8_t>(y < 16 ? 0 : 255), 255};
        ic.rgba.insert(ic.rgba.end(), px, px + 4);
      }
    ajustes.icono = std::move(ic);
  }
  ajustes.al_presentar = [&](std::uint64_t n, const telar::dibujo::Vista& v, telar::Interfaz& ui) {
    // Dónde están los controles que la prueba maneja (centros lógicos).
    if (n == 1)
      ui.recorrer([](const telar::InfoWidget& i) {
        const bool con_id = i.id && (i.tipo == "entrada" || i.tipo == "desplazable");
        if (con_id || i.tipo == "desplegable" || i.tipo == "boton" || i.tipo.starts_with("casilla") ||
            i.tipo.starts_with("interruptor"))
          std::printf("control %s %d %d\n", con_id ? i.id->c_str() : i.texto.c_str(),
                      static_cast<int>(i.limites.x + i.limites.ancho / 2), static_cast<int>(i.limites.y + i.limites.alto / 2));
      });
    const auto& reg = app->estado().registro;
    for (; vistos < reg.size(); ++vistos) std::printf("%s\n", reg[vistos].c_str());
    std::printf("cuadro %llu %u %u\n", static_cast<unsigned long long>(n), v.ancho_fisico, v.alto_fisico);
    std::fflush(stdout);
  };
  return telar::correr_ventana(*app, motor, *compositor.valor(), ajustes);
}
