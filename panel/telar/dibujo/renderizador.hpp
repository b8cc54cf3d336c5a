#pragma once
// La interfaz de renderizado del conjunto de herramientas: lo que su bucle de
// ventana pide al renderizador (crear la superficie de una ventana, ajustarla
// al tamaño, presentar un cuadro de imagen, hacer una captura) y lo que los
// controles usan al dibujarse (la pila de capas y el tamaño de un SVG). El
// renderizador la implementa sin conocer el conjunto de herramientas.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "telar/dibujo/capa.hpp"
#include "telar/dibujo/geometria.hpp"
#include "telar/dibujo/imagen.hpp"
#include "telar/dibujo/texto.hpp"
#include "telar/dibujo/ventana_nativa.hpp"

namespace telar::dibujo {

// Un archivo de fuente: un bloque fijo del programa o una copia propia.
using ArchivoFuente = std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>>;

struct AjustesGraficos {
  Fuente fuente_por_defecto;
  float tamano_texto = 16;
  std::vector<ArchivoFuente> fuentes;
};

// Lo que se presenta: tamaño físico (píxeles del dispositivo), tamaño lógico
// y el factor de escala entre ambos.
struct Vista {
  std::uint32_t ancho_fisico = 0, alto_fisico = 0;
  float ancho_logico = 0, alto_logico = 0;
  float escala = 1;
};

// La superficie de presentación de una ventana: la crea y la ajusta el
// compositor; el conjunto de herramientas solo la guarda.
class Superficie {
 public:
  virtual ~Superficie() = default;
};

// Lo que hizo una presentación: el área lógica que se volvió a pintar (la
// suma de los rectángulos dañados; 0 si el cuadro es igual al anterior) y si
// se copió a la ventana.
struct Presentado {
  float area_repintada = 0;
  std::uint32_t rectangulos = 0;
  bool mostrado = false;
};

// El renderizador de una ventana.
class Renderizador {
 public:
  virtual ~Renderizador() = default;

  // La pila de capas del cuadro de imagen que se construye.
  virtual PilaCapas& pila() = 0;
  // Ancho y alto de un documento SVG; (0, 0) si no se puede leer.
  virtual std::pair<std::uint32_t, std::uint32_t> dimensiones_svg(const ManejadorSvg& svg) = 0;
  // Dibuja lo que cambió desde el cuadro anterior y lo muestra en la ventana;
  // `antes_de_mostrar` corre una vez, justo antes de copiar a la ventana. Un
  // cuadro sin daños no se copia salvo con `mostrar_sin_danos` (la ventana
  // perdió lo que mostraba, p. ej. tras taparse): copiar lo mismo otra vez
  // solo gasta CPU y ancho de banda del sistema de ventanas.
  virtual Presentado presentar(Superficie& superficie, const Vista& vista, Color fondo,
                               const std::function<void()>& antes_de_mostrar, bool mostrar_sin_danos = true) = 0;
  // El cuadro entero como bytes R, G, B, A por píxel, filas de arriba abajo.
  virtual std::vector<std::uint8_t> captura(const Vista& vista, Color fondo) = 0;
};

// El compositor: uno para la ventana del programa.
class Compositor {
 public:
  virtual ~Compositor() = default;
  virtual std::string nombre() const = 0;
  virtual std::unique_ptr<Renderizador> crear_renderizador() = 0;
  // Ha de llamarse en el hilo dueño de la ventana.
  virtual std::unique_ptr<Superficie> crear_superficie(VentanaNativa ventana, std::uint32_t ancho,
                                                       std::uint32_t alto) = 0;
  virtual void configurar_superficie(Superficie& superficie, std::uint32_t ancho,
                                     std::uint32_t alto) = 0;
};

}  // namespace telar::dibujo
