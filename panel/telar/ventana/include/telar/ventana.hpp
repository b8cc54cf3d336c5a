#pragma once
// La ventana de verdad: SDL2 da la ventana, sus sucesos, la entrada de texto
// con la composición del método de entrada, el portapapeles, el icono y la
// escala de alta densidad; cada cuadro se presenta por el compositor que se
// le dé. Una ventana quieta no dibuja nada: solo se dibuja tras un mensaje o
// un suceso que cambie lo que se ve.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "telar/aplicacion.hpp"

namespace telar {

struct AjustesVentana {
  std::string titulo;
  Tamano tamano{1040, 660};
  Tamano minimo{320, 240};
  std::vector<std::uint8_t> icono_png;  // vacío: sin icono
  // Tras presentar cada cuadro (las pruebas esperan a él).
  std::function<void(std::uint64_t cuadro, const dibujo::Vista&, Interfaz&)> al_presentar;
};

// Corre la aplicación hasta que se cierre la ventana. Devuelve 0, o 1 si la
// ventana no se pudo crear (con una línea de registro).
int correr_ventana(Aplicacion& app, escritura::Motor& motor, dibujo::Compositor& compositor,
                   const AjustesVentana& ajustes);

}  // namespace telar
