#pragma once
// El búfer de presentación de una ventana de verdad: la sección DIB de
// Windows o la imagen MIT-SHM de X11, detrás de la interfaz del compositor.

#include <memory>

#include "pincel/presentacion.hpp"

namespace pincel {

// Nulo si la ventana no da un búfer (sin contexto de dibujo, pantalla de X
// sin color directo de 24 o 32 bits).
std::unique_ptr<BufferPresentacion> crear_buffer_de_ventana(telar::dibujo::VentanaNativa ventana);

}  // namespace pincel
