#include "window/compositor/buffer_de_ventana.hpp"

#include "buffer_ventana.hpp"
#include "lib/fallo.hpp"

namespace pincel {

namespace {

// El búfer de presentación del sistema (sección DIB en Windows, MIT-SHM en
// X11) tal como lo usa el compositor. Sus fallos son fatales: una ventana
// válida no los produce.
class BufferDeVentana final : public BufferPresentacion {
 public:
  explicit BufferDeVentana(tavro::pincel::BufferVentana b) : b_(std::move(b)) {}

  void configurar(std::int32_t ancho, std::int32_t alto) override {
    if (!b_.configurar(ancho, alto).ok()) fallo_interno("Create presentation buffer");
  }
  EstadoPresentacion estado() const override {
    switch (b_.estado()) {
      case tavro::pincel::EstadoPresentacion::sin_buffer: return EstadoPresentacion::SinBuffer;
      case tavro::pincel::EstadoPresentacion::sin_presentar: return EstadoPresentacion::NoPresentado;
      case tavro::pincel::EstadoPresentacion::presentado: return EstadoPresentacion::Presentado;
    }
    return EstadoPresentacion::SinBuffer;
  }
  std::uint32_t* pixeles() override { return b_.pixeles(); }
  std::int32_t ancho() const override { return b_.ancho(); }
  std::int32_t alto() const override { return b_.alto(); }
  void mostrar() override {
    if (!b_.presentar().ok()) fallo_interno("Show window buffer");
  }

 private:
  tavro::pincel::BufferVentana b_;
};

}  // namespace

std::unique_ptr<BufferPresentacion> crear_buffer_de_ventana(telar::dibujo::VentanaNativa ventana) {
  auto b = tavro::pincel::BufferVentana::crear(ventana);
  if (!b.ok()) return nullptr;
  return std::make_unique<BufferDeVentana>(std::move(*b));
}

}  // namespace pincel
