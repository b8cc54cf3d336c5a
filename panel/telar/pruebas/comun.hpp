#pragma once
// Apoyo de las pruebas del conjunto de herramientas: un motor de texto con
// las fuentes de la máquina (fonts-dejavu-core) para todas y una aplicación
// pequeña de mensajes enteros y textos.

#include <string>
#include <variant>

#include "telar/simulador.hpp"

namespace telar::prueba {

inline escritura::Motor& motor() {
  static escritura::Motor m(escritura::fuentes_del_sistema());
  return m;
}

struct Pulsado {
  int cual = 0;
  bool operator==(const Pulsado&) const = default;
};
struct Escrito {
  std::string valor;
};
struct Enviado {};
struct Elegido {
  std::string opcion;
};

}  // namespace telar::prueba
