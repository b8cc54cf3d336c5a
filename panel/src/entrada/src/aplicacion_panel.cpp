/*
 * Links the panel to telar's loop. The timer, the system's colour scheme and Escape turn into
 * MensajePanel values, which actualizar hands to panel_; whatever panel_ asks for in return
 * becomes a task through a_tarea, with the panel's client and motor_. View and theme are read from
 * panel_.
 */
#include "panel/aplicacion_panel.hpp"

#include "panel/tema.hpp"

namespace panel {

telar::Suscripcion suscripcion() {
  telar::Suscripcion s;
  s.temporizadores.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(CADA_REFRESCO),
                              telar::Mensaje(MensajePanel(MensajePanel::Refrescar{}))});
  // Solo el valor oscuro elige la paleta oscura.
  s.esquema = [](telar::EsquemaColor e) {
    return telar::Mensaje(
        MensajePanel(MensajePanel::TemaDelSistema{static_cast<std::uint8_t>(e == telar::EsquemaColor::Oscuro ? 2 : 1)}));
  };
  s.teclas = [](telar::Tecla t, telar::Modificadores) -> std::optional<telar::Mensaje> {
    // nullopt means the key sends no message.
    if (t != telar::Tecla::Escape) return std::nullopt;
    return telar::Mensaje(MensajePanel(MensajePanel::TeclaEscape{}));
  };
  return s;
}

telar::Tarea AplicacionPanel::inicio() { return a_tarea(Encargo::Estado{}, panel_.cliente, motor_); }

telar::Tarea AplicacionPanel::actualizar(telar::Mensaje m) {
  // any_cast on a pointer gives null for another type, so a message of neither kind ends in an
  // empty task.
  if (auto* f = std::any_cast<EventoDeFlujo>(&m)) {
    // Un suceso de una ejecución ya cancelada no llega: se mira aquí, en el
    // hilo que cancela.
    if (f->enlace->cancelado()) return {};
    return a_tarea(panel_.actualizar(std::move(f->mensaje)), panel_.cliente, motor_);
  }
  if (auto* p = std::any_cast<MensajePanel>(&m)) return a_tarea(panel_.actualizar(std::move(*p)), panel_.cliente, motor_);
  return {};
}

telar::Elemento AplicacionPanel::vista() { return panel_.vista(); }

telar::Tema AplicacionPanel::tema() { return panel::tema(panel_.oscuro); }

}  // namespace panel
