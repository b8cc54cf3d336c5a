#pragma once
// Las líneas que registra el proceso de pruebas, para las pruebas de los
// módulos que registran. La primera `Captura` instala, una sola vez por
// proceso, una capa sin hora que deja pasar todo y guarda cada línea; cada
// `Captura` nueva empieza con la lista vacía. Las líneas se guardan bajo un
// candado: también llegan desde otros hilos (los eventos de la plataforma).

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "registro/capas.hpp"

namespace tavro::registro::pruebas {

class Captura {
 public:
  Captura() {
    static const bool instalada = instalar(Despachador({Capa{Filtro::analizar("trace").valor(), ClaseDeProceso::orden,
                                                             false, [](std::string_view l) {
                                                               std::lock_guard g(candado());
                                                               lista().emplace_back(l);
                                                             }}}));
    instalada_ = instalada;
    std::lock_guard g(candado());
    lista().clear();
  }

  // Si la capa es de esta captura (si otro instaló antes, no se ve nada).
  bool instalada() const { return instalada_; }

  std::vector<std::string> lineas() const {
    std::lock_guard g(candado());
    return lista();
  }
  // Las que contienen el texto.
  std::vector<std::string> con(std::string_view texto) const {
    std::vector<std::string> r;
    for (auto& l : lineas())
      if (l.find(texto) != std::string::npos) r.push_back(std::move(l));
    return r;
  }
  void vaciar() {
    std::lock_guard g(candado());
    lista().clear();
  }

 private:
  static std::mutex& candado() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lista() {
    static std::vector<std::string> l;
    return l;
  }
  bool instalada_ = false;
};

}  // namespace tavro::registro::pruebas
