#pragma once
// El registro de cuadros de la ventana de verdad, para medir sin tocar el
// programa: con la variable de entorno TELAR_CUADROS=RUTA, una línea por cada
// cuadro presentado con su número, los milisegundos desde que arrancó el
// proceso, lo que tardó cada fase (µs) y lo que se dañó. Sin la variable no
// hace nada más que mirar si está.
//
// El archivo empieza por dos líneas de comentario:
//   # telar cuadros: origen US          (µs de época Unix del arranque)
//   # cuadro ms maquetacion_us dibujo_us presentacion_us mostrado rectangulos area
// y sigue con una línea por cuadro, p. ej.
//   12 3051.274 812 240 95 0 0 0
// «maquetación» es la actualización, la vista y su maquetación; «dibujo»,
// llenar las capas; «presentación», pintar lo dañado y copiarlo a la
// ventana. «mostrado» es 0 si el cuadro era igual al anterior y no se copió;
// «area» son unidades lógicas al cuadrado.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "telar/dibujo/renderizador.hpp"

namespace telar {

class RegistroDeCuadros {
 public:
  enum class Fase { Maquetacion, Dibujo, Presentacion };
  using Reloj = std::chrono::steady_clock;

  // El de TELAR_CUADROS; apagado sin ella. Un archivo que no se puede crear
  // deja una línea de registro y el registro apagado.
  static RegistroDeCuadros desde_entorno();
  // El de `ruta` (vacía: apagado).
  explicit RegistroDeCuadros(const std::string& ruta);

  bool activo() const { return archivo_ != nullptr; }

  // Corre `trabajo` y suma su tiempo a la fase, para el próximo cuadro.
  template <class F>
  decltype(auto) medir(Fase fase, F&& trabajo) {
    if (!activo()) return trabajo();
    struct Suma {
      RegistroDeCuadros& r;
      Fase f;
      Reloj::time_point t0 = Reloj::now();
      ~Suma() { r.sumar(f, Reloj::now() - t0); }
    } suma{*this, fase};
    return trabajo();
  }

  // Un cuadro presentado: escribe su línea y pone las fases a cero.
  void cuadro(std::uint64_t numero, const dibujo::Presentado& hecho);

 private:
  struct Cerrar {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void sumar(Fase fase, Reloj::duration d);

  std::unique_ptr<std::FILE, Cerrar> archivo_;
  Reloj::duration fases_[3]{};
};

}  // namespace telar
