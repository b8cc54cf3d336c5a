// La entrada de tavro-panel: prepara el arranque y corre la ventana con la
// aplicación del panel, dibujada por el pintor en el búfer de la ventana.
#include <cstdio>

#include "panel/aplicacion_panel.hpp"
#include "panel/icono.hpp"
#include "panel/principal.hpp"
#include "pincel/compositor.hpp"
#include "telar/texto/fuentes_sistema.hpp"
#include "telar/ventana.hpp"

namespace {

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
  // Presenta por el búfer de la ventana del sistema (sección DIB o MIT-SHM).
  auto compositor = pincel::compositor::crear({}, std::nullopt, motor);
  if (!compositor) return error("no se pudo crear el pintor de la ventana");

  panel::AplicacionPanel app(panel::Panel(std::move(arranque->cliente)), *motor_tareas.valor());
  telar::AjustesVentana ajustes;
  ajustes.titulo = "Tavro";
  ajustes.tamano = {1040, 660};
  ajustes.minimo = {1, 1};  // sin tamaño mínimo
  if (arranque->icono)
    ajustes.icono = telar::IconoVentana{arranque->icono->ancho, arranque->icono->alto, std::move(arranque->icono->rgba)};
  if (telar::correr_ventana(app, motor, *compositor.valor(), ajustes) != 0)
    return error("no se pudo abrir la ventana del panel");
  return 0;
}
