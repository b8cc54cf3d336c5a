#pragma once
// Las líneas de la entrada estándar que lee un hilo propio y consume una
// tarea del runtime: las respuestas de aprobación de `invitar` cuando la frase
// también llegó por la entrada (modo panel o --frase-stdin). La cola no tiene
// tope; su cierre (el hilo terminó) es una señal propia: la entrada se acabó.
//
// El paso de un hilo al runtime va bajo el candado de la cola, y el receptor
// se despierta en su propio ejecutor, como hace la vigía del proceso de red.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "consola/entrada.hpp"
#include "kit/espera.hpp"

namespace tavro::consola {

namespace detalle {
struct EstadoLineas {
  explicit EstadoLineas(kit::Ejecutor e) : ejecutor(std::move(e)) {}
  kit::Ejecutor ejecutor;
  std::mutex m;
  std::deque<std::string> lineas;
  bool cerrada = false;         // se fue el emisor
  bool receptor_vivo = true;    // solo entonces se despierta a nadie
  kit::ListaEsperas esperas;    // solo en el hilo del runtime
};
}  // namespace detalle

// El lado del hilo. Soltarlo cierra la cola.
class EmisorDeLineas {
 public:
  explicit EmisorDeLineas(std::shared_ptr<detalle::EstadoLineas> e) : e_(std::move(e)) {}
  EmisorDeLineas(EmisorDeLineas&&) noexcept = default;
  EmisorDeLineas& operator=(EmisorDeLineas&& o) noexcept {
    soltar();
    e_ = std::move(o.e_);
    return *this;
  }
  ~EmisorDeLineas() { soltar(); }

  // false si el receptor ya se fue (la línea se suelta).
  bool enviar(std::string linea);
  void soltar();

 private:
  std::shared_ptr<detalle::EstadoLineas> e_;
};

// El lado del runtime; es una fuente de `kit::elegir`.
class ReceptorDeLineas {
 public:
  using Elemento = std::optional<std::string>;  // nada: la entrada se acabó

  explicit ReceptorDeLineas(std::shared_ptr<detalle::EstadoLineas> e) : e_(std::move(e)) {}
  ReceptorDeLineas(ReceptorDeLineas&&) noexcept = default;
  ReceptorDeLineas& operator=(ReceptorDeLineas&& o) noexcept {
    soltar();
    e_ = std::move(o.e_);
    return *this;
  }
  ~ReceptorDeLineas() { soltar(); }

  std::optional<Elemento> intentar();
  kit::Tarea<kit::Cancelable<Elemento>> recibir();
  void apuntar(kit::Espera* e) { e_->esperas.apuntar(e); }
  void quitar(kit::Espera* e) { e_->esperas.quitar(e); }

 private:
  void soltar();
  std::shared_ptr<detalle::EstadoLineas> e_;
};

// Una cola cuyo receptor vive en `ejecutor`.
std::pair<EmisorDeLineas, ReceptorDeLineas> cola_de_lineas(const kit::Ejecutor& ejecutor);

// El cuerpo del hilo lector: mientras vive es el único que lee la entrada
// estándar. Cada línea va a la cola sin su "\n" (ni el "\r" de delante);
// termina al final de la entrada, ante un error de lectura, una línea que no
// es UTF-8 o un receptor que ya se fue, y al terminar cierra la cola.
void hilo_lector_stdin(EmisorDeLineas emisor);
// Lo mismo sobre otro lector (las pruebas).
void leer_lineas_en(LectorLineas& lector, EmisorDeLineas emisor);

}  // namespace tavro::consola
