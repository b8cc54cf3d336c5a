#pragma once
// Los dos puentes del monitor entre la interfaz virtual y la tubería de
// paquetes de un proceso de red. El bucle de supervisión los arranca en cada
// lanzamiento y los aborta antes de arrancar los del siguiente.

#include <memory>

#include <asio/cancellation_signal.hpp>
#include "canal/dispositivo.hpp"
#include "canal/tuberia_asincrona.hpp"
#include "kit/asio.hpp"

namespace tavro::canal {

// De la interfaz a la tubería, en lotes. Termina con un aviso "error al leer
// de la interfaz: {}" (también ante un paquete de 65536 bytes o más, tras
// escribir el lote que tenía) o, si la tubería ya no acepta nada, con
// "el proceso de red ya no lee la interfaz: {}" en depuración.
kit::Tarea<void> puente_tun_a_red(std::shared_ptr<DispositivoVirtual> dispositivo,
                                  std::shared_ptr<TuberiaAsincrona> tuberia);
// De la tubería a la interfaz. Un envío que falla pierde solo ese paquete
// ("no se pudo escribir en la interfaz: {}" en traza); termina con
// "el proceso de red ya no escribe en la interfaz: {}" en depuración.
kit::Tarea<void> puente_red_a_tun(std::shared_ptr<TuberiaAsincrona> tuberia,
                                  std::shared_ptr<DispositivoVirtual> dispositivo);

// Los dos puentes de un lanzamiento. Al abortarlos (o al soltarlos) terminan
// en su siguiente espera, estén donde estén, y la tubería se cierra.
class PuentesDePaquetes {
 public:
  static PuentesDePaquetes lanzar(const kit::Ejecutor& ejecutor, std::shared_ptr<DispositivoVirtual> dispositivo,
                                  std::shared_ptr<TuberiaAsincrona> tuberia);
  PuentesDePaquetes(PuentesDePaquetes&&) noexcept = default;
  PuentesDePaquetes& operator=(PuentesDePaquetes&& otros) noexcept {
    abortar();
    senales_ = std::move(otros.senales_);
    tuberia_ = std::move(otros.tuberia_);
    return *this;
  }
  ~PuentesDePaquetes() { abortar(); }

  void abortar();

 private:
  PuentesDePaquetes() = default;
  struct Senales {
    asio::cancellation_signal hacia_red, hacia_tun;
  };
  std::shared_ptr<Senales> senales_;
  std::shared_ptr<TuberiaAsincrona> tuberia_;
};

}  // namespace tavro::canal
