#pragma once
// La ventana del sistema en la que se presenta, tal como la da el dueño de
// la ventana (la ventana de SDL del conjunto de herramientas): en X11 el
// Display* de su conexión y la Window; en Windows el HWND en `ventana` y
// nada en `pantalla`. Sin cabeceras del sistema.

#include <cstdint>

namespace telar::dibujo {

struct VentanaNativa {
  void* pantalla = nullptr;
  std::uintptr_t ventana = 0;
};

}  // namespace telar::dibujo
