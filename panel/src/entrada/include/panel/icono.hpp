#pragma once
// El icono de la ventana: un PNG de 256 × 256 RGBA de 8 bits que lleva el
// programa dentro (icono/icono.png, hecho por icono/generar_icono.py) y que
// se decodifica con libpng en cada arranque.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace panel {

struct ImagenIcono {
  std::vector<std::uint8_t> rgba;  // 4 bytes por píxel, filas de arriba abajo
  std::uint32_t ancho = 0, alto = 0;
};

// El PNG del programa.
std::span<const std::uint8_t> png_del_icono();

// La imagen, o el texto del fallo (del decodificador, "imagen demasiado
// grande" o "se esperaba RGBA de 8 bits, no {tipo} de {profundidad}").
std::variant<ImagenIcono, std::string> decodificar_icono(std::span<const std::uint8_t> png);

// Lo que pide el icono de una ventana: cuatro bytes por píxel.
std::variant<ImagenIcono, std::string> comprobar_icono(ImagenIcono imagen);

}  // namespace panel
