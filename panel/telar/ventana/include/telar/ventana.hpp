#pragma once
// La ventana de verdad: SDL2 da la ventana, sus sucesos, la entrada de texto
// con la composición del método de entrada, el portapapeles, el icono y la
// escala de alta densidad; cada cuadro se presenta por el compositor que se
// le dé. Una ventana quieta no dibuja nada: solo se dibuja tras un mensaje o
// un suceso que cambie lo que se ve.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telar/aplicacion.hpp"

namespace telar {

// El icono de la ventana: `ancho` × `alto` píxeles de bytes R, G, B, A (sin
// premultiplicar), filas de arriba abajo, sin relleno entre ellas.
struct IconoVentana {
  std::uint32_t ancho = 0, alto = 0;
  std::vector<std::uint8_t> rgba;
};

// Un PNG en memoria como icono; nada si no se puede leer o pasa de
// 1024 × 1024.
std::optional<IconoVentana> icono_de_png(std::span<const std::uint8_t> png);

struct AjustesVentana {
  std::string titulo;
  Tamano tamano{1040, 660};  // lógico
  Tamano minimo{320, 240};   // lógico
  // Sin icono, el del sistema. Uno que no cuadra (tamaño 0 o de más de
  // 1024, o bytes que no son ancho × alto × 4) deja la ventana sin icono,
  // con una línea de registro.
  std::optional<IconoVentana> icono;
  // Píxeles físicos por unidad lógica (de 0,5 a 8). Sin ella, la del
  // sistema: la de alta densidad que da SDL (Windows con su escala de
  // pantalla) o, en X11, la del recurso Xft.dpi sobre 96, a cuartos.
  std::optional<float> escala;
  // Tras presentar cada cuadro (las pruebas esperan a él).
  std::function<void(std::uint64_t cuadro, const dibujo::Vista&, Interfaz&)> al_presentar;
};

// Corre la aplicación hasta que se cierre la ventana. Devuelve 0, o 1 si la
// ventana no se pudo crear (con una línea de registro).
int correr_ventana(Aplicacion& app, escritura::Motor& motor, dibujo::Compositor& compositor,
                   const AjustesVentana& ajustes);

}  // namespace telar
