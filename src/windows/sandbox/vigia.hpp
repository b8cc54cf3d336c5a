#pragma once
// La vigía de la salida: un valor único que publica el hilo
// "tavro-espera-red" cuando el proceso termina y que espera una tarea del
// runtime. Es el único paso del hilo al runtime: publica bajo su candado y
// despierta a la tarea en su ejecutor.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "kit/espera.hpp"
#include "windows/sandbox/salida.hpp"

namespace tavro::sandbox {

namespace detalle {
struct EstadoVigia {
  explicit EstadoVigia(kit::Ejecutor e) : ejecutor(std::move(e)) {}
  kit::Ejecutor ejecutor;
  std::mutex m;
  std::optional<ResultadoDeEspera> valor;
  std::uint64_t version = 0;
  bool cerrada = false;
  // Mientras vive el receptor, su runtime también: solo entonces se le
  // despierta desde otro hilo (y bajo el candado, para que no se vaya a medias).
  bool receptor_vivo = true;
  kit::ListaEsperas esperas;  // solo en el hilo del runtime
};
}  // namespace detalle

// El lado del hilo: publica una vez y se suelta, y al soltarse cierra la vigía.
class EmisorDeSalida {
 public:
  explicit EmisorDeSalida(std::shared_ptr<detalle::EstadoVigia> e) : e_(std::move(e)) {}
  EmisorDeSalida(EmisorDeSalida&&) noexcept = default;
  EmisorDeSalida& operator=(EmisorDeSalida&& o) noexcept {
    soltar();
    e_ = std::move(o.e_);
    return *this;
  }
  ~EmisorDeSalida() { soltar(); }

  void publicar(ResultadoDeEspera valor);
  void soltar();

 private:
  std::shared_ptr<detalle::EstadoVigia> e_;
};

// El lado del runtime.
class VigiaDeSalida {
 public:
  explicit VigiaDeSalida(std::shared_ptr<detalle::EstadoVigia> e) : e_(std::move(e)) {}
  VigiaDeSalida(VigiaDeSalida&&) noexcept = default;
  VigiaDeSalida& operator=(VigiaDeSalida&& o) noexcept {
    soltar();
    e_ = std::move(o.e_);
    vista_ = o.vista_;
    return *this;
  }
  ~VigiaDeSalida() { soltar(); }

  // Espera una publicación nueva. Se puede abandonar y volver a llamar; tras
  // dar un valor, la siguiente llamada da "se perdió la espera" (el hilo ya
  // se fue), igual que si el hilo se fue sin publicar.
  kit::Tarea<ResultadoDeEspera> esperar();

 private:
  void soltar();
  std::shared_ptr<detalle::EstadoVigia> e_;
  std::uint64_t vista_ = 0;
};

std::pair<EmisorDeSalida, VigiaDeSalida> vigia_de_salida(const kit::Ejecutor& ejecutor);

}  // namespace tavro::sandbox
