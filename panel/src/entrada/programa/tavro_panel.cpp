// La entrada de tavro-panel: prepara el arranque y corre la ventana con la
// aplicación del panel, dibujada por el pintor en el búfer de la ventana.
#include <cstdio>
#include <memory>
#include <type_traits>

#include "buffer_ventana.hpp"
#include "panel/aplicacion_panel.hpp"
#include "panel/icono.hpp"
#include "panel/principal.hpp"
#include "pincel/compositor.hpp"
#include "pincel/presentacion.hpp"
#include "telar/texto/fuentes_sistema.hpp"
#include "telar/ventana.hpp"

namespace {

// El búfer de la ventana (MIT-SHM o sección DIB) como búfer de presentación
// del compositor.
class BufferDeVentana final : public pincel::BufferPresentacion {
 public:
  explicit BufferDeVentana(tavro::pincel::BufferVentana b) : b_(std::move(b)) {}
  void configurar(std::int32_t ancho, std::int32_t alto) override { ok_ = b_.configurar(ancho, alto).ok(); }
  pincel::EstadoPresentacion estado() const override {
    if (!ok_) return pincel::EstadoPresentacion::SinBuffer;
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
  void mostrar() override { (void)b_.presentar(); }

 private:
  tavro::pincel::BufferVentana b_;
  bool ok_ = true;
};

// El icono a los ajustes de la ventana: como píxeles cuando el conjunto de
// herramientas los toma (`icono`), o como el PNG del que salieron cuando solo
// toma un PNG (`icono_png`, que vuelve a decodificar).
template <class Ajustes>
void poner_icono(Ajustes& a, panel::ImagenIcono imagen) {
  if constexpr (requires { a.icono; }) {
    typename std::remove_cvref_t<decltype(a.icono)>::value_type i;
    i.ancho = imagen.ancho;
    i.alto = imagen.alto;
    i.rgba = std::move(imagen.rgba);
    a.icono = std::move(i);
  } else {
    const auto png = panel::png_del_icono();
    a.icono_png.assign(png.begin(), png.end());
  }
}

int error(const std::string& texto) {
  std::fputs(("Error: " + texto + "\n").c_str(), stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int estado = 0;
  auto arranque = panel::preparar(argc, argv, estado);
  if (!arranque) return estado;

  auto motor_tareas = panel::MotorTareas::crear();
  if (!motor_tareas.ok()) return error(motor_tareas.error().texto());
  telar::escritura::Motor motor(telar::escritura::fuentes_del_sistema());
  auto compositor = pincel::compositor::crear(
      {}, std::nullopt, motor, [](telar::dibujo::VentanaNativa n) -> std::unique_ptr<pincel::BufferPresentacion> {
        tavro::pincel::AsaVentana asa;
#ifdef _WIN32
        asa.hwnd = reinterpret_cast<void*>(n.ventana);
#else
        asa.pantalla_x11 = n.pantalla;
        asa.ventana_x11 = n.ventana;
#endif
        auto b = tavro::pincel::BufferVentana::crear(asa);
        if (!b) return nullptr;
        return std::make_unique<BufferDeVentana>(std::move(b).valor());
      });
  if (!compositor) return error("no se pudo crear el pintor de la ventana");

  panel::AplicacionPanel app(panel::Panel(std::move(arranque->cliente)), *motor_tareas.valor());
  telar::AjustesVentana ajustes;
  ajustes.titulo = "Tavro";
  ajustes.tamano = {1040, 660};
  ajustes.minimo = {1, 1};  // sin tamaño mínimo
  if (arranque->icono) poner_icono(ajustes, std::move(*arranque->icono));
  if (telar::correr_ventana(app, motor, *compositor.valor(), ajustes) != 0)
    return error("no se pudo abrir la ventana del panel");
  return 0;
}
