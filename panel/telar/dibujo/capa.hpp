#pragma once
// Las capas de un cuadro de imagen: lo que los controles dejan al dibujarse,
// agrupado por capas que recortan su contenido a sus límites, y la pila en la
// que el conjunto de herramientas las va llenando.

#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "telar/dibujo/cuadro.hpp"
#include "telar/dibujo/imagen.hpp"
#include "telar/dibujo/ruta.hpp"
#include "telar/dibujo/texto.hpp"

namespace telar::dibujo {

// Un elemento dibujado directamente (`Vivo`), un grupo con su recorte y su
// transformación (`Grupo`) o una lista compartida entre cuadros de imagen
// (`Cacheado`), que se compara por identidad.
template <class T>
struct ElementoCapa {
  struct Vivo {
    T elemento;
  };
  struct Grupo {
    std::vector<T> elementos;
    Rectangulo limites;
    Transformacion transformacion;
  };
  struct Cacheado {
    std::shared_ptr<const std::vector<T>> elementos;
    Rectangulo limites;
    Transformacion transformacion;
  };
  std::variant<Vivo, Grupo, Cacheado> forma;

  std::span<const T> elementos() const {
    if (const auto* v = std::get_if<Vivo>(&forma)) return {&v->elemento, 1};
    if (const auto* g = std::get_if<Grupo>(&forma)) return g->elementos;
    const auto& c = std::get<Cacheado>(forma);
    if (!c.elementos) return {};
    return *c.elementos;
  }
  Transformacion transformacion() const {
    if (const auto* g = std::get_if<Grupo>(&forma)) return g->transformacion;
    if (const auto* c = std::get_if<Cacheado>(&forma)) return c->transformacion;
    return {};
  }
};

struct CuadroConFondo {
  Cuadro cuadro;
  Fondo fondo;
  bool operator==(const CuadroConFondo&) const = default;
};

struct CapaDibujo {
  std::vector<CuadroConFondo> cuadros;
  std::vector<ElementoCapa<Primitiva>> primitivas;
  std::vector<ImagenCapa> imagenes;
  std::vector<ElementoCapa<TextoCapa>> textos;
  Rectangulo limites;  // su recorte

  // Guarda el cuadro con sus límites ya por la transformación actual.
  void agregar_cuadro(Cuadro cuadro, Fondo fondo, const Transformacion& t) {
    cuadro.limites = por(cuadro.limites, t);
    cuadros.push_back({cuadro, std::move(fondo)});
  }

  void vaciar(Rectangulo nuevos_limites) {
    cuadros.clear();
    primitivas.clear();
    imagenes.clear();
    textos.clear();
    limites = nuevos_limites;
  }
};

// La pila de capas del cuadro de imagen que se está construyendo. Empieza con
// una capa vacía, la actual es la 0 y hay una activa. Las capas se reutilizan
// de un cuadro al siguiente para no volver a reservar sus listas.
class PilaCapas {
 public:
  PilaCapas() : capas_(1) {}

  // Empieza un cuadro de imagen nuevo: una sola capa, vacía, con esos límites.
  void reiniciar(Rectangulo limites) {
    activas_ = 1;
    actual_ = 0;
    pendientes_.clear();
    capas_[0].vaciar(limites);
  }

  // Abre una capa encima de las activas; lo que se dibuje va a ella hasta
  // `cerrar_capa`, que vuelve a la capa anterior.
  void abrir_capa(Rectangulo limites) {
    if (activas_ == capas_.size()) capas_.emplace_back();
    capas_[activas_].vaciar(limites);
    pendientes_.push_back(actual_);
    actual_ = activas_;
    ++activas_;
  }
  void cerrar_capa() {
    if (pendientes_.empty()) return;
    actual_ = pendientes_.back();
    pendientes_.pop_back();
  }

  CapaDibujo& actual() { return capas_[actual_]; }
  std::size_t indice_actual() const { return actual_; }

  // Las capas del cuadro de imagen: las primeras activas.
  std::span<const CapaDibujo> capas() const { return {capas_.data(), activas_}; }

 private:
  std::vector<CapaDibujo> capas_;
  std::size_t actual_ = 0;
  std::size_t activas_ = 1;
  std::vector<std::size_t> pendientes_;
};

}  // namespace telar::dibujo
