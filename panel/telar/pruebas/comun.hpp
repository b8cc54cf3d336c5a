#pragma once
// Apoyo de las pruebas del conjunto de herramientas: un motor de texto con
// las fuentes de la máquina (fonts-dejavu-core) para todas y una aplicación
// pequeña de mensajes enteros y textos.

#include <string>
#include <variant>

#include "telar/simulador.hpp"
#include "telar/texto/fuentes_sistema.hpp"

namespace telar::prueba {

// Las fuentes de las pruebas son las DejaVu de fonts-dejavu-core en los dos
// sistemas: en Linux por fontconfig, como las busca el programa; en Windows
// (bajo Wine, cuyo prefijo no trae Segoe UI ni Consolas) por el mismo lector
// de carpetas que usa el programa allí, apuntado a la carpeta de DejaVu.
inline std::unique_ptr<escritura::FuentesSistema> fuentes_de_prueba() {
#ifdef _WIN32
  return escritura::fuentes_de_carpetas({"/usr/share/fonts/truetype/dejavu"},
                                        {"DejaVu Sans", "DejaVu Sans Mono", {"DejaVu Sans"}});
#else
  return escritura::fuentes_del_sistema();
#endif
}

inline escritura::Motor& motor() {
  static escritura::Motor m(fuentes_de_prueba());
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
