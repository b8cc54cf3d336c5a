// La fila que se parte en líneas.
#include <algorithm>

#include "telar/widgets.hpp"

namespace telar {

Nodo FilaPartida::maquetar(Contexto& cx, Arbol& a, const Limites& l) {
  const Limites lim = l.con_ancho(ancho_).con_alto(alto_).con_ancho_maximo(ancho_maximo_);
  const Limites dentro = lim.reducir(relleno_);
  const float max_x = dentro.max.ancho;
  Nodo nodo;
  nodo.hijos.resize(hijos_.size());
  // Cada hijo a su tamaño natural (como mucho el ancho entero); una línea
  // nueva cuando el siguiente ya no cabe tras los de la actual.
  struct Linea {
    std::size_t desde = 0, hasta = 0;
    float alto = 0;
  };
  std::vector<Linea> lineas;
  float x = 0, ancho_usado = 0;
  for (std::size_t i = 0; i < hijos_.size(); ++i) {
    Nodo& h = nodo.hijos[i];
    h = hijos_[i].widget().maquetar(cx, a.hijos[i], Limites::hasta({max_x, kInfinito}));
    if (lineas.empty() || (x > 0 && x + h.limites.ancho > max_x)) {
      lineas.push_back({i, i, 0});
      x = 0;
    }
    Linea& ln = lineas.back();
    h.trasladar(x, 0);
    ln.hasta = i + 1;
    ln.alto = std::max(ln.alto, h.limites.alto);
    x += h.limites.ancho;
    ancho_usado = std::max(ancho_usado, x);
    x += espacio_;
  }
  float y = 0;
  for (std::size_t k = 0; k < lineas.size(); ++k) {
    if (k) y += espacio_lineas_;
    for (std::size_t i = lineas[k].desde; i < lineas[k].hasta; ++i) {
      const float libre = lineas[k].alto - nodo.hijos[i].limites.alto;
      const float off = alineacion_ == Alineacion::Centro ? libre / 2 : alineacion_ == Alineacion::Fin ? libre : 0;
      nodo.hijos[i].trasladar(relleno_.izquierda, relleno_.arriba + y + off);
    }
    y += lineas[k].alto;
  }
  const Tamano propio = lim.resolver(ancho_, alto_, {ancho_usado + relleno_.horizontal(), y + relleno_.vertical()});
  nodo.limites = {0, 0, propio.ancho, propio.alto};
  return nodo;
}

}  // namespace telar
