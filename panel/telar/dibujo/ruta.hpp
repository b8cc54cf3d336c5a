#pragma once
// Rutas y pinturas de las primitivas que dibuja un lienzo del conjunto de
// herramientas: la ruta es independiente del rasterizador, que la recorre al
// pintar, así que el árbol de elementos no depende de ninguna biblioteca.

#include <cmath>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "telar/dibujo/geometria.hpp"

namespace telar::dibujo {

enum class Verbo : std::uint8_t { Mover, Linea, Cubica, Cerrar };

// Verbos y sus puntos (uno por Mover y Linea, tres por Cubica, ninguno por
// Cerrar). Solo la hace `ConstructorRuta::terminar`: nunca está vacía ni
// tiene puntos que no sean finitos.
class Ruta {
 public:
  const std::vector<Verbo>& verbos() const { return verbos_; }
  const std::vector<Punto>& puntos() const { return puntos_; }
  // Caja de todos los puntos, los de control incluidos.
  Rectangulo limites() const { return limites_; }

  bool operator==(const Ruta&) const = default;

 private:
  friend class ConstructorRuta;
  std::vector<Verbo> verbos_;
  std::vector<Punto> puntos_;
  Rectangulo limites_;
};

class ConstructorRuta {
 public:
  void mover(Punto p) { agregar(Verbo::Mover, {p}); }
  void linea(Punto p) {
    if (ruta_.verbos_.empty()) mover(p);
    else agregar(Verbo::Linea, {p});
  }
  void cubica(Punto c1, Punto c2, Punto fin) {
    if (ruta_.verbos_.empty()) mover(c1);
    agregar(Verbo::Cubica, {c1, c2, fin});
  }
  void cerrar() {
    if (!ruta_.verbos_.empty() && ruta_.verbos_.back() != Verbo::Cerrar)
      ruta_.verbos_.push_back(Verbo::Cerrar);
  }
  std::optional<Punto> ultimo_punto() const {
    if (ruta_.puntos_.empty()) return std::nullopt;
    return ruta_.puntos_.back();
  }

  // Falla con una ruta vacía o con algún punto que no es finito.
  std::optional<Ruta> terminar() && {
    if (ruta_.puntos_.empty()) return std::nullopt;
    float x0 = ruta_.puntos_[0].x, y0 = ruta_.puntos_[0].y, x1 = x0, y1 = y0;
    for (const Punto& p : ruta_.puntos_) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
      x0 = std::fmin(x0, p.x);
      y0 = std::fmin(y0, p.y);
      x1 = std::fmax(x1, p.x);
      y1 = std::fmax(y1, p.y);
    }
    ruta_.limites_ = {x0, y0, x1 - x0, y1 - y0};
    return std::move(ruta_);
  }

 private:
  void agregar(Verbo v, std::initializer_list<Punto> ps) {
    ruta_.verbos_.push_back(v);
    ruta_.puntos_.insert(ruta_.puntos_.end(), ps);
  }
  Ruta ruta_;
};

struct ParadaColor {
  float posicion = 0;  // 0 al principio de la línea del degradado, 1 al final
  Color color;
  bool operator==(const ParadaColor&) const = default;
};

// Degradado lineal entre dos puntos de la ruta; fuera de ellos siguen los
// colores de los extremos.
struct GradienteLineal {
  Punto inicio, fin;
  std::vector<ParadaColor> paradas;
  bool operator==(const GradienteLineal&) const = default;
};

enum class ModoMezcla : std::uint8_t { Sobre, Fuente };
enum class ReglaRelleno : std::uint8_t { NoCero, ParImpar };
enum class Extremo : std::uint8_t { Plano, Redondo, Cuadrado };
enum class Union : std::uint8_t { Inglete, Redonda, Bisel };

struct Pintura {
  std::variant<Color, GradienteLineal> sombreador = Color{};
  bool suavizado = true;
  ModoMezcla mezcla = ModoMezcla::Sobre;
  bool operator==(const Pintura&) const = default;
};

struct AjustesTrazo {
  float ancho = 1;
  float limite_inglete = 4;
  Extremo extremo = Extremo::Plano;
  Union union_ = Union::Inglete;
  std::vector<float> guiones;  // vacío: línea continua
  float desfase_guiones = 0;
  bool operator==(const AjustesTrazo&) const = default;
};

struct Primitiva {
  struct Relleno {
    Ruta ruta;
    Pintura pintura;
    ReglaRelleno regla = ReglaRelleno::NoCero;
  };
  struct Trazo {
    Ruta ruta;
    Pintura pintura;
    AjustesTrazo ajustes;
  };
  std::variant<Relleno, Trazo> forma;

  // Los límites de la ruta; el ancho del trazo no se suma.
  Rectangulo limites() const {
    return std::visit([](const auto& p) { return p.ruta.limites(); }, forma);
  }
};

}  // namespace telar::dibujo
