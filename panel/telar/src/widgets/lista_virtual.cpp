// La lista virtual: el alto de cada fila (medido una vez por clave), las
// filas que caen en lo visible y, solo para ellas, la construcción, el
// estado, la maquetación, el dibujo, los sucesos y el recorrido.
#include "telar/lista_virtual.hpp"

#include <algorithm>
#include <cmath>

namespace telar {

namespace {

bool solapan(const Rectangulo& a, const Rectangulo& b) {
  return a.x < b.x + b.ancho && b.x < a.x + a.ancho && a.y < b.y + b.alto && b.y < a.y + a.alto;
}

// Como la pone una columna de alto sin tope: a su ancho natural hasta el de
// la lista y, si llena, al ancho entero.
Nodo maquetar_fila(Widget& w, Contexto& cx, Arbol& a, float ancho) {
  Nodo n = w.maquetar(cx, a, Limites::hasta({ancho, kInfinito}));
  if (w.ancho().llena() && n.limites.ancho != ancho) {
    const float alto = n.limites.alto;
    n = w.maquetar(cx, a, Limites{{ancho, alto}, {ancho, alto}});
  }
  return n;
}

// ¿Hay en ese estado una entrada de texto con el foco?
bool tiene_foco(const Arbol& a) {
  if (const auto* e = dynamic_cast<const EstadoEntradaTexto*>(a.estado.get()); e && e->enfocada) return true;
  return std::any_of(a.hijos.begin(), a.hijos.end(), [](const Arbol& h) { return tiene_foco(h); });
}

}  // namespace

std::unique_ptr<EstadoWidget> ListaVirtual::estado_nuevo() const { return std::make_unique<EstadoListaVirtual>(); }

Elemento& ListaVirtual::fila(std::size_t i) {
  auto it = construidas_.find(i);
  if (it == construidas_.end()) it = construidas_.emplace(i, fila_(i)).first;
  return it->second;
}

float ListaVirtual::medir(Contexto& cx, std::size_t i, float ancho) {
  const bool ya = construidas_.count(i) > 0;
  Elemento& e = fila(i);
  float alto = 0;
  if (e) {
    // Un estado de usar y tirar: medir no toca el de las filas a la vista.
    Arbol a;
    reconciliar(a, e.widget());
    alto = maquetar_fila(e.widget(), cx, a, ancho).limites.alto;
  }
  // Lo construido solo para medir no se queda: medir mil filas no deja mil
  // filas construidas.
  if (!ya) construidas_.erase(i);
  return alto;
}

void ListaVirtual::disponer(Contexto& cx, Arbol& a, float ancho) {
  auto& st = a.de<EstadoListaVirtual>();
  inicio_.assign(filas_, 0);
  alto_.assign(filas_, 0);
  if (clave_ && !alto_fila_) {
    if (st.ancho != ancho || st.escala != cx.escala) {
      st.altos.clear();
      st.ancho = ancho;
      st.escala = cx.escala;
    }
    ++st.uso;
  }
  float y = 0;
  total_ = 0;
  for (std::size_t i = 0; i < filas_; ++i) {
    float h = 0;
    if (alto_fila_) {
      h = *alto_fila_;
    } else if (clave_) {
      auto [it, nueva] = st.altos.try_emplace(clave_(i));
      if (nueva) it->second.alto = medir(cx, i, ancho);
      it->second.uso = st.uso;
      h = it->second.alto;
    } else {
      h = medir(cx, i, ancho);
    }
    // Las mismas sumas, en el mismo orden, que las de una columna: las
    // posiciones y el alto total salen idénticos hasta el último bit.
    inicio_[i] = y;
    alto_[i] = h;
    y += h + espacio_;
    total_ += h;
  }
  total_ += espacio_ * static_cast<float>(filas_ > 0 ? filas_ - 1 : 0);
  // Las claves que ya no usa nadie se olvidan cuando sobran muchas.
  if (clave_ && st.altos.size() > 2 * filas_ + 64)
    std::erase_if(st.altos, [&st](const auto& e) { return e.second.uso != st.uso; });
  ancho_dispuesto_ = ancho;
}

std::vector<std::size_t> ListaVirtual::entre(float arriba, float abajo) const {
  std::vector<std::size_t> r;
  if (filas_ == 0 || !(abajo > arriba)) return r;
  // La última que empieza en `arriba` o antes, y desde ella hacia abajo.
  std::size_t i = static_cast<std::size_t>(std::upper_bound(inicio_.begin(), inicio_.end(), arriba) - inicio_.begin());
  if (i > 0) --i;
  for (; i < filas_ && inicio_[i] < abajo; ++i)
    if (inicio_[i] + alto_[i] > arriba || alto_[i] == 0) r.push_back(i);
  return r;
}

Nodo ListaVirtual::maquetar(Contexto& cx, Arbol& a, const Limites& l) {
  auto& st = a.de<EstadoListaVirtual>();
  const float ancho = std::isfinite(l.max.ancho) ? l.max.ancho : l.min.ancho;
  if (ancho != ancho_dispuesto_) disponer(cx, a, ancho);
  const auto [arriba, abajo] = st.ventana.value_or(std::pair<float, float>{0, cx.ventana.alto + margen_});
  std::vector<std::size_t> indices = entre(arriba, abajo);
  // Las que tienen el foco siguen, aunque no se vean.
  for (const auto& [i, arbol] : st.filas)
    if (i < filas_ && !std::binary_search(indices.begin(), indices.end(), i) && tiene_foco(arbol)) indices.push_back(i);
  std::sort(indices.begin(), indices.end());
  // El estado de las que se quedan sin nodo se pierde.
  for (auto it = st.filas.begin(); it != st.filas.end();)
    it = std::binary_search(indices.begin(), indices.end(), it->first) ? std::next(it) : st.filas.erase(it);
  Nodo n;
  con_nodo_.clear();
  for (std::size_t i : indices) {
    Elemento& e = fila(i);
    if (!e) continue;
    Arbol& ar = st.filas[i];
    reconciliar(ar, e.widget());
    Nodo h = maquetar_fila(e.widget(), cx, ar, ancho);
    // Como la columna: la fila, donde empieza; la lista la mueve después
    // con todo lo suyo.
    h.trasladar(0, inicio_[i]);
    n.hijos.push_back(std::move(h));
    con_nodo_.push_back(i);
  }
  const Tamano t = l.resolver(Longitud::llenar(), Longitud::encoger(), {ancho, total_});
  n.limites = {0, 0, t.ancho, t.alto};
  return n;
}

void ListaVirtual::completar(Contexto& cx, Arbol& a, Nodo& n, const Rectangulo& visible) {
  auto& st = a.de<EstadoListaVirtual>();
  const bool se_ve = visible.ancho > 0 && visible.alto > 0;
  const float arriba = visible.y - n.limites.y, abajo = arriba + visible.alto;
  st.ventana = se_ve ? std::pair<float, float>{arriba - margen_, abajo + margen_} : std::pair<float, float>{0, 0};
  if (se_ve)
    for (std::size_t i : entre(arriba, abajo))
      if (!std::binary_search(con_nodo_.begin(), con_nodo_.end(), i)) {
        cx.maquetar_otra_vez = true;
        break;
      }
  auto& filas = st.filas;
  for (std::size_t k = 0; k < con_nodo_.size() && k < n.hijos.size(); ++k) {
    const std::size_t i = con_nodo_[k];
    construidas_.at(i).widget().completar(cx, filas.at(i), n.hijos[k], visible);
  }
}

void ListaVirtual::dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const {
  const auto& st = a.de<EstadoListaVirtual>();
  const Rectangulo vis = p.visible();
  for (std::size_t k = 0; k < con_nodo_.size() && k < n.hijos.size(); ++k) {
    const std::size_t i = con_nodo_[k];
    if (!solapan(n.hijos[k].limites, vis)) continue;
    construidas_.at(i).widget().dibujar(cx, st.filas.at(i), n.hijos[k], p, h, c);
  }
}

Captura ListaVirtual::evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) {
  auto& st = a.de<EstadoListaVirtual>();
  Captura r = Captura::Ignorado;
  for (std::size_t k = 0; k < con_nodo_.size() && k < n.hijos.size(); ++k) {
    const std::size_t i = con_nodo_[k];
    if (construidas_.at(i).widget().evento(cx, st.filas.at(i), n.hijos[k], e, c, ef) == Captura::Capturado)
      r = Captura::Capturado;
  }
  return r;
}

void ListaVirtual::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  v({"lista_virtual", id(), {}, n.limites, &a});
  auto& st = a.de<EstadoListaVirtual>();
  for (std::size_t k = 0; k < con_nodo_.size() && k < n.hijos.size(); ++k) {
    const std::size_t i = con_nodo_[k];
    construidas_.at(i).widget().recorrer(st.filas.at(i), n.hijos[k], v);
  }
}

void ListaVirtual::superposiciones(Contexto& cx, Arbol& a, const Nodo& n,
                                   std::vector<std::unique_ptr<Superposicion>>& s) {
  auto& st = a.de<EstadoListaVirtual>();
  for (std::size_t k = 0; k < con_nodo_.size() && k < n.hijos.size(); ++k) {
    const std::size_t i = con_nodo_[k];
    construidas_.at(i).widget().superposiciones(cx, st.filas.at(i), n.hijos[k], s);
  }
}

}  // namespace telar
