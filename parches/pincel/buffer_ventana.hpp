#pragma once
// El búfer de presentación de una ventana: los píxeles donde el pintor dibuja
// un marco y de donde se copia entero a la ventana.
//
// Cada píxel es una palabra de 32 bits en orden de la máquina (little
// endian): en memoria, azul, verde, rojo y un cuarto byte que la pantalla no
// mira. El pintor escribe color premultiplicado con rojo y azul cambiados,
// así que su mapa RGBA sobre estos bytes es azul, verde, rojo, alfa (el
// ARGB32 de cairo) y presentar no convierte nada: el marco se dibuja en su
// sitio, sin copias entre el dibujo y la presentación.
//
// En Windows es una sección DIB de GDI sobre la ventana (BitBlt y después
// ValidateRect); en Linux, su equivalente en X11: una imagen de memoria
// compartida (MIT-SHM) de la ventana, o una imagen normal cuando el servidor
// no ofrece MIT-SHM (un servidor remoto). Todo en el hilo de la ventana.

#include <cstdint>
#include <memory>

#include "tavro/resultado.hpp"
#include "telar/dibujo/ventana_nativa.hpp"

namespace tavro::pincel {

// Dónde está el búfer respecto de la ventana (la edad del búfer sale de aquí:
// 1 cuando aún tiene el último marco presentado, 0 si no).
enum class EstadoPresentacion : std::uint8_t {
  sin_buffer,    // aún sin tamaño: no hay píxeles
  sin_presentar, // hay píxeles nuevos que la ventana aún no mostró
  presentado,    // la ventana muestra lo que tiene el búfer
};

// Se destruye antes que la ventana (y, en Linux, antes de que SDL cierre su
// conexión con X): al destruirse suelta lo que tiene de ellas.
class BufferVentana {
 public:
  // Prepara el búfer para la ventana, sin píxeles aún. Falla si no se puede
  // obtener el contexto de dibujo de la ventana (Windows) o si la pantalla
  // de X no es de color directo (TrueColor o DirectColor) de 24 o 32 bits
  // con el rojo en 0x00FF0000,
  // el verde en 0x0000FF00 y el azul en 0x000000FF (Linux).
  // La ventana es la de la interfaz de dibujo (telar::sdl::ventana_nativa la
  // lee de una de SDL).
  static Resultado<BufferVentana> crear(const telar::dibujo::VentanaNativa& ventana);

  BufferVentana(BufferVentana&&) noexcept;
  BufferVentana& operator=(BufferVentana&&) noexcept;
  BufferVentana(const BufferVentana&) = delete;
  BufferVentana& operator=(const BufferVentana&) = delete;
  ~BufferVentana();

  // Da al búfer el tamaño físico `ancho` × `alto` (cada uno de 1 a 2^31 − 1).
  // Con el mismo tamaño de antes no hace nada (ni cambia el estado); con otro,
  // crea los píxeles nuevos (su contenido no está definido), libera los de
  // antes y deja el estado en `sin_presentar`. Si falla, el búfer sigue como
  // estaba.
  Hecho configurar(std::int32_t ancho, std::int32_t alto);

  // Los píxeles: `alto` filas de `ancho` palabras, de arriba abajo, sin
  // relleno entre filas. Nulo mientras el estado es `sin_buffer`. El puntero
  // vale hasta el siguiente `configurar` que cambie el tamaño.
  std::uint32_t* pixeles() const;
  std::int32_t ancho() const;
  std::int32_t alto() const;
  EstadoPresentacion estado() const;
  // Por dónde llegan los píxeles a la ventana: "seccion-dib", "mit-shm" o
  // "xputimage" (sin MIT-SHM). Lo escriben las pruebas de las ventanas.
  const char* via() const;

  // Copia el búfer entero a la ventana, en (0, 0), y deja el estado en
  // `presentado`. Al volver, la copia está hecha: se puede volver a dibujar
  // en los píxeles sin que la ventana muestre un marco a medias.
  Hecho presentar();

  struct Estado;  // lo del sistema, en cada motor

 private:
  explicit BufferVentana(std::unique_ptr<Estado> estado);
  std::unique_ptr<Estado> e_;
};

// Lo que `configurar` exige del tamaño en los dos sistemas: ni cero ni
// negativo, y el búfer entero (4 bytes por píxel) por debajo de 2^31 bytes.
Hecho comprobar_tamano_de_buffer(std::int32_t ancho, std::int32_t alto);

}  // namespace tavro::pincel
