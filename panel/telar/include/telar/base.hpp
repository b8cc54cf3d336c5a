#pragma once
// Lo común del árbol de elementos: mensajes, longitudes, limites de la
// maquetación, nodos maquetados, sucesos de entrada y el árbol de estado que
// guarda lo de cada control entre una vista y la siguiente.

#include <any>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

#include "telar/dibujo/geometria.hpp"

namespace telar {

using dibujo::Color;
using dibujo::Punto;
using dibujo::Rectangulo;
using dibujo::Tamano;

// Un mensaje de la aplicación, de cualquier tipo copiable.
using Mensaje = std::any;

using Reloj = std::chrono::steady_clock;
using Instante = Reloj::time_point;

inline constexpr float kInfinito = std::numeric_limits<float>::infinity();

// Cómo ocupa un control su eje: todo lo que haya, lo que pide su
// contenido, un tamaño fijo o una porción de lo que sobra.
struct Longitud {
  enum class Tipo : std::uint8_t { Llenar, Encoger, Fija, Porcion };
  Tipo tipo = Tipo::Encoger;
  float valor = 0;
  static Longitud llenar() { return {Tipo::Llenar, 1}; }
  static Longitud encoger() { return {Tipo::Encoger, 0}; }
  static Longitud fija(float v) { return {Tipo::Fija, v}; }
  static Longitud porcion(std::uint16_t n) { return {Tipo::Porcion, static_cast<float>(n)}; }
  bool llena() const { return tipo == Tipo::Llenar || tipo == Tipo::Porcion; }
  float factor() const { return tipo == Tipo::Llenar ? 1 : tipo == Tipo::Porcion ? valor : 0; }
  bool operator==(const Longitud&) const = default;
};

struct Relleno {
  float arriba = 0, derecha = 0, abajo = 0, izquierda = 0;
  Relleno() = default;
  Relleno(float todo) : arriba(todo), derecha(todo), abajo(todo), izquierda(todo) {}
  Relleno(float vertical, float horizontal)
      : arriba(vertical), derecha(horizontal), abajo(vertical), izquierda(horizontal) {}
  Relleno(float a, float d, float b, float i) : arriba(a), derecha(d), abajo(b), izquierda(i) {}
  float horizontal() const { return izquierda + derecha; }
  float vertical() const { return arriba + abajo; }
};

enum class Alineacion : std::uint8_t { Inicio, Centro, Fin };

// Tamaños mínimo y máximo que el padre deja a un hijo.
struct Limites {
  Tamano min, max;
  static Limites hasta(Tamano max) { return {{0, 0}, max}; }
  Limites con_ancho(Longitud l) const;
  Limites con_alto(Longitud l) const;
  Limites con_ancho_maximo(float m) const;
  Limites reducir(const Relleno& r) const;
  Tamano ajustar(Tamano t) const;
  // El tamaño de un control con esas longitudes y ese contenido.
  Tamano resolver(Longitud ancho, Longitud alto, Tamano contenido) const;
};

// Un control maquetado: su rectángulo en la ventana (lógico) y los de sus
// hijos.
struct Nodo {
  Rectangulo limites;
  std::vector<Nodo> hijos;
  void trasladar(float dx, float dy);
  bool contiene(Punto p) const {
    return p.x >= limites.x && p.y >= limites.y && p.x < limites.x + limites.ancho && p.y < limites.y + limites.alto;
  }
};

// Sucesos de entrada, ya en unidades lógicas.
enum class BotonRaton : std::uint8_t { Izquierdo, Derecho, Medio };
struct Modificadores {
  bool mayus = false, control = false, alt = false, logo = false;
  bool operator==(const Modificadores&) const = default;
};
enum class Tecla : std::uint8_t {
  Otra, Intro, Escape, Retroceso, Suprimir, Tabulador, Izquierda, Derecha, Arriba, Abajo, Inicio, Fin,
  RePag, AvPag, Espacio, A, C, V, X
};

struct Evento {
  struct RatonMovido { Punto posicion; };
  struct RatonFuera {};
  // `clics`: 2 en la segunda pulsación seguida en el mismo sitio (doble
  // clic), 3 en la tercera; lo cuenta el sistema, con su espera y su
  // distancia.
  struct BotonPulsado {
    BotonRaton boton = BotonRaton::Izquierdo;
    Modificadores mods{};
    std::uint8_t clics = 1;
  };
  struct BotonSoltado { BotonRaton boton = BotonRaton::Izquierdo; };
  // Líneas (o píxeles lógicos si `en_pixeles`); positivo hacia arriba.
  struct Rueda { float dx = 0, dy = 0; bool en_pixeles = false; };
  struct TeclaPulsada { Tecla tecla = Tecla::Otra; Modificadores mods; };
  struct TeclaSoltada { Tecla tecla = Tecla::Otra; Modificadores mods; };
  // Texto que escribe el teclado o el método de entrada.
  struct TextoEscrito { std::string texto; };
  // La composición en curso del método de entrada; vacía al terminar.
  struct Composicion { std::string texto; std::int32_t cursor = 0; };
  std::variant<RatonMovido, RatonFuera, BotonPulsado, BotonSoltado, Rueda, TeclaPulsada, TeclaSoltada, TextoEscrito,
               Composicion>
      forma;
};

enum class Captura : std::uint8_t { Ignorado, Capturado };

// Dónde está el ratón: fuera de la ventana, o en un punto lógico.
struct Cursor {
  std::optional<Punto> posicion;
  bool sobre(const Rectangulo& r) const {
    return posicion && posicion->x >= r.x && posicion->y >= r.y && posicion->x < r.x + r.ancho &&
           posicion->y < r.y + r.alto;
  }
};

// El estado propio de un control que se guarda entre vistas.
struct EstadoWidget {
  virtual ~EstadoWidget() = default;
};

// El árbol de estado: uno por nodo del árbol de elementos, emparejado por
// posición y tipo y, con id, por id.
struct Arbol {
  std::type_index tipo = typeid(void);
  std::optional<std::string> id;
  std::unique_ptr<EstadoWidget> estado;
  std::vector<Arbol> hijos;

  template <class T>
  T& de() {
    return static_cast<T&>(*estado);
  }
  template <class T>
  const T& de() const {
    return static_cast<const T&>(*estado);
  }
};

}  // namespace telar
