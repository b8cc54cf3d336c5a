/*
 * Draws layer lists on the CPU, into a window's buffer or an offscreen map. The factory function
 * loads the configured fonts and builds a compositor, which hands out renderers and surfaces. To
 * present, a renderer compares its layers with those the surface kept from the last drawn frame,
 * repaints only the damaged rectangles and then shows the buffer. A surface must have been given a
 * size before it is presented. Captures use the same drawing routine but touch no surface.
 */
#include "pincel/compositor.hpp"

#include <cstring>

#include "engine/danos.hpp"
#include "lib/fallo.hpp"
#include "lib/renderizador.hpp"
#include "window/compositor/buffer_de_ventana.hpp"
#include "window/compositor/superficie.hpp"

namespace pincel {

namespace d = telar::dibujo;

namespace {

// Keeps only a reference to the text engine and passes it on to its renderers, so the engine must
// outlive the compositor.
class CompositorPincel final : public d::Compositor {
 public:
  CompositorPincel(d::AjustesGraficos ajustes, d::MotorTexto& motor, FabricaBuffer fabrica)
      : ajustes_(std::move(ajustes)), motor_(motor), fabrica_(std::move(fabrica)) {}

  std::string nombre() const override { return compositor::kNombre; }

  std::unique_ptr<d::Renderizador> crear_renderizador() override {
    return std::make_unique<Renderizador>(ajustes_.fuente_por_defecto, ajustes_.tamano_texto, motor_);
  }

  std::unique_ptr<d::Superficie> crear_superficie(d::VentanaNativa ventana, std::uint32_t ancho,
                                                  std::uint32_t alto) override {
    auto buffer = fabrica_(ventana);
    if (!buffer) fallo_interno("Create window buffer");
    auto s = std::make_unique<Superficie>(std::move(buffer));
    // With a zero side the surface stays unconfigured, and presenting it is fatal until
    // configurar_superficie gives it a size.
    if (ancho != 0 && alto != 0) configurar_superficie(*s, ancho, alto);
    return s;
  }

  void configurar_superficie(d::Superficie& superficie, std::uint32_t ancho, std::uint32_t alto) override {
    auto& s = static_cast<Superficie&>(superficie);
    // The buffer takes signed 32-bit sides, so larger values stop here instead of turning negative
    // in the cast below.
    if (ancho >= 0x80000000u || alto >= 0x80000000u) fallo_interno("Resize surface");
    auto& b = *s.buffer_ventana;
    const auto w = static_cast<std::int32_t>(ancho), h = static_cast<std::int32_t>(alto);
    if (b.estado() == EstadoPresentacion::SinBuffer || b.ancho() != w || b.alto() != h) b.configurar(w, h);
    // También con el mismo tamaño: el siguiente cuadro se dibuja entero.
    s.mascara_recorte = MascaraRecorte(ancho, alto);
    // Without a previous list, presentar has nothing to compare with and takes the whole view as
    // damage.
    s.capas_previas.clear();
  }

 private:
  d::AjustesGraficos ajustes_;
  d::MotorTexto& motor_;
  FabricaBuffer fabrica_;
};

// Underscores count as hyphens, but the comparison is otherwise exact, upper and lower case
// included.
bool mismo_nombre(const std::string& preferido) {
  std::string a = preferido;
  for (char& c : a)
    if (c == '_') c = '-';
  return a == compositor::kNombre;
}

}  // namespace

d::Presentado Renderizador::presentar(d::Superficie& superficie, const Vista& vista, Color fondo,
                                      const std::function<void()>& antes_de_mostrar, bool mostrar_sin_danos) {
  auto& s = static_cast<Superficie&>(superficie);
  BufferPresentacion& b = *s.buffer_ventana;
  if (b.estado() == EstadoPresentacion::SinBuffer) fallo_interno("Present unconfigured surface");
  // Age 1 means the buffer still holds the last frame shown, so it can be patched; age 0 means its
  // contents cannot be relied on.
  const std::uint8_t edad = b.estado() == EstadoPresentacion::Presentado ? 1 : 0;
  // The maximum only grows, from 0 to 1, and bounds how many old lists are kept. The first frame
  // stores one list; the second compares with it and adds its own; the third drops the oldest
  // before comparing.
  s.edad_maxima = std::max(s.edad_maxima, edad);
  while (s.capas_previas.size() > s.edad_maxima) s.capas_previas.pop_back();

  const std::vector<CapaDibujo>* previas = edad == 1 && !s.capas_previas.empty() ? &s.capas_previas.front() : nullptr;
  const Rectangulo todo{0, 0, vista.ancho_logico, vista.alto_logico};
  std::vector<Rectangulo> danos;
  // Comparación exacta de los cuatro componentes: un NaN nunca coincide.
  if (previas && s.color_fondo == fondo) danos = danos_entre_marcos(*previas, capas());
  else danos = {todo};

  d::Presentado hecho;
  // Layers and background are remembered only when something is drawn, so the stored list keeps
  // describing what is in the buffer.
  if (!danos.empty()) {
    // Sin daño, la lista previa ya está delante: volver a ponerla encima
    // daría lo mismo tras el recorte del siguiente cuadro.
    s.capas_previas.emplace_front(capas().begin(), capas().end());
    s.color_fondo = fondo;
    danos = agrupar_danos(std::move(danos), todo);
    const std::uint64_t w = vista.ancho_fisico, h = vista.alto_fisico;
    // The width limit keeps a row of 4-byte pixels within a signed 32-bit integer: 0x1FFFFFFF * 4
    // = 2147483644. The products are taken in 64 bits, and the buffer must hold at least as many
    // pixels as the view.
    if (w < 1 || w > 0x1FFFFFFF || h < 1 || b.ancho() < 0 || b.alto() < 0 ||
        std::uint64_t(b.ancho()) * std::uint64_t(b.alto()) < w * h)
      fallo_interno("Create pixel map");
    MapaPixeles pixeles = MapaPixeles::sobre(b.pixeles(), vista.ancho_fisico, vista.alto_fisico, "Create pixel map");
    dibujar(pixeles, s.mascara_recorte, vista.escala, danos, fondo);
    // The area is summed in logical units, because the scale is handed to dibujar separately.
    for (const auto& r : danos) hecho.area_repintada += r.ancho * r.alto;
    hecho.rectangulos = static_cast<std::uint32_t>(danos.size());
  } else if (!mostrar_sin_danos) {
    // El búfer ya tiene estos píxeles y la ventana también.
    return hecho;
  }
  // Runs once the pixels are ready and right before they are shown; the early return above skips
  // it.
  if (antes_de_mostrar) antes_de_mostrar();
  if (b.ancho() < 0 || b.alto() < 0) fallo_interno("Show window buffer");
  b.mostrar();
  hecho.mostrado = true;
  return hecho;
}

// Draws the full view with its own map and mask, so the damage tracking of a window is not
// disturbed.
std::vector<std::uint8_t> Renderizador::captura(const Vista& vista, Color fondo) {
  const std::uint32_t w = vista.ancho_fisico, h = vista.alto_fisico;
  // Una vista con un lado 0 no tiene píxeles: la captura está vacía.
  if (w == 0 || h == 0) return {};
  MapaPixeles pixeles = MapaPixeles::nuevo(w, h, "Create offscreen pixel map");
  MascaraRecorte mascara(w, h);
  const Rectangulo todo{0, 0, vista.ancho_logico, vista.alto_logico};
  dibujar(pixeles, mascara, vista.escala, std::span(&todo, 1), fondo);
  return compositor::bgra_a_rgba({pixeles.pixeles(), std::size_t{w} * h});
}

namespace compositor {

tavro::Resultado<std::unique_ptr<d::Compositor>> crear(d::AjustesGraficos ajustes,
                                                        std::optional<std::string> preferido, d::MotorTexto& motor,
                                                        FabricaBuffer fabrica) {
  if (preferido && !mismo_nombre(*preferido))
    return tavro::Error::mensaje("no coincide con «" + *preferido + "»")
        .contexto(std::string("no se encontró el adaptador gráfico ") + kNombre);
  // Fonts must be loaded before the settings are moved into the compositor below. Each one is
  // either a view of fixed data or an owned vector.
  for (const auto& f : ajustes.fuentes) {
    if (const auto* fijo = std::get_if<std::span<const std::uint8_t>>(&f)) motor.cargar_fuente(*fijo);
    else motor.cargar_fuente(std::get<std::vector<std::uint8_t>>(f));
  }
  return std::unique_ptr<d::Compositor>(std::make_unique<CompositorPincel>(std::move(ajustes), motor, std::move(fabrica)));
}

tavro::Resultado<std::unique_ptr<d::Compositor>> crear(d::AjustesGraficos ajustes,
                                                        std::optional<std::string> preferido, d::MotorTexto& motor) {
  return crear(std::move(ajustes), std::move(preferido), motor, crear_buffer_de_ventana);
}

// Swaps the first and third channels and leaves green and alpha in place: 0xFF112233 becomes
// 0xFF332211, written as 11 22 33 FF. The shifts make the byte order independent of the machine.
// Colours stay premultiplied, since nothing is divided by alpha.
std::vector<std::uint8_t> bgra_a_rgba(std::span<const std::uint32_t> p) {
  std::vector<std::uint8_t> rgba(p.size() * 4);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const std::uint32_t q = (p[i] & 0xFF00FF00u) | ((p[i] >> 16) & 0xFF) | ((p[i] & 0xFF) << 16);
    rgba[i * 4] = static_cast<std::uint8_t>(q);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(q >> 8);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(q >> 16);
    rgba[i * 4 + 3] = static_cast<std::uint8_t>(q >> 24);
  }
  return rgba;
}

std::vector<std::uint8_t> captura(d::Renderizador& renderizador, const d::Vista& vista, d::Color fondo) {
  return renderizador.captura(vista, fondo);
}

}  // namespace compositor

}  // namespace pincel
