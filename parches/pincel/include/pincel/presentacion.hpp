#pragma once
// Lo que el compositor necesita del búfer de presentación de una ventana: un
// búfer de píxeles de 32 bits (azul, verde, rojo y un cuarto byte en memoria,
// filas de arriba abajo) en el que se dibuja en su sitio y que se copia
// entero a la ventana. En Windows es una sección DIB; en Linux, la imagen
// MIT-SHM de la ventana X11.

#include <cstdint>
#include <functional>
#include <memory>

#include "telar/dibujo/renderizador.hpp"

namespace pincel {

enum class EstadoPresentacion : std::uint8_t { SinBuffer, NoPresentado, Presentado };

class BufferPresentacion {
 public:
  virtual ~BufferPresentacion() = default;
  // Crea el búfer, o lo vuelve a crear si cambia el tamaño (y queda sin
  // presentar); con el mismo tamaño lo deja como está. Un fallo es fatal.
  virtual void configurar(std::int32_t ancho, std::int32_t alto) = 0;
  virtual EstadoPresentacion estado() const = 0;
  virtual std::uint32_t* pixeles() = 0;
  virtual std::int32_t ancho() const = 0;
  virtual std::int32_t alto() const = 0;
  // Copia el búfer entero a la ventana, da por pintada su área y queda
  // presentado.
  virtual void mostrar() = 0;
};

// Crea el búfer de una ventana, en el hilo dueño de la ventana; sin búfer la
// ventana no se puede mostrar (fatal).
using FabricaBuffer = std::function<std::unique_ptr<BufferPresentacion>(telar::dibujo::VentanaNativa)>;

}  // namespace pincel
