#pragma once
// Las dos señales de todo el proceso por las que una parada o una recarga
// llegan a lo que corre: la bandera de parada, que el manejador de controles
// del servicio pone ante una parada o un apagado y nunca se quita, y el aviso
// de recarga, ante un cambio de parámetros. Quien espera (cada vuelta del
// monitor, el proceso de red) hace sus oyentes y espera con `esperar_senal`,
// que también despierta con Ctrl-C, el cierre de la consola y el apagado del
// sistema.

#include <memory>

#include "kit/asio.hpp"
#include "tavro/resultado.hpp"

namespace tavro::sistema {

// Los ganchos del anfitrión del servicio. Vuelven enseguida y no llaman al
// anfitrión (el de recarga corre con su candado tomado).
void al_detener_servicio();
void al_recargar_servicio();

// Los oyentes de quien espera: la bandera de parada desde el valor que tenía
// al hacerlos, Ctrl-C, el cierre de la consola y el apagado del sistema
// (Ctrl-Break y el cierre de sesión no). Soltarlos los da de baja.
class OyentesDeParada {
 public:
  struct Buzon;

  explicit OyentesDeParada(std::shared_ptr<Buzon> buzon);
  OyentesDeParada(OyentesDeParada&&) noexcept;
  OyentesDeParada& operator=(OyentesDeParada&&) noexcept;
  ~OyentesDeParada();

  Buzon& buzon() { return *buzon_; }

 private:
  std::shared_ptr<Buzon> buzon_;
};

// Debe correr dentro del runtime. Falla con el error del sistema si no se
// puede instalar el manejador de la consola.
Resultado<OyentesDeParada> escuchar_senales_de_parada(const kit::Ejecutor& ejecutor);

// Espera una de las cinco cosas; true es «recarga», false «parada». Las
// fuentes se miran en orden cíclico desde una al azar. Una parada pedida antes
// de hacer los oyentes se ve enseguida; el aviso de recarga lo consume la
// llamada que devuelve true (los que llegan mientras nadie espera se funden
// en uno, que recibe la siguiente espera).
kit::Tarea<bool> esperar_senal(OyentesDeParada& oyentes);

}  // namespace tavro::sistema
