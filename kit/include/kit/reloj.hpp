#pragma once
// El reloj de un runtime. De él toman la hora y sus vencimientos los
// intervalos, los plazos, los sueños y los temporizadores de quien use el kit.
// Es el único reloj monótono del programa (el de pared, la hora civil, es
// tavro/reloj_de_pared.hpp). En producción es el monótono del sistema. Las pruebas dan al runtime uno
// virtual (kit/reloj_virtual.hpp, solo para pruebas) que no avanza mientras
// el runtime tenga algo listo que correr; cuando no lo tiene, salta al
// vencimiento más próximo. Así una espera de segundos no cuesta segundos.
//
// Cada runtime tiene el suyo: lo elige quien crea el runtime y lo encuentra
// quien tenga un ejecutor (`reloj_de`).

#include <chrono>

#include "kit/asio.hpp"

namespace kit {

using Instante = std::chrono::steady_clock::time_point;
using Duracion = std::chrono::steady_clock::duration;

class Runtime;
class Temporizador;

class Reloj {
 public:
  virtual ~Reloj() = default;
  virtual Instante ahora() const = 0;

 protected:
  friend class Runtime;
  friend class Temporizador;

  // Un temporizador pide despertar en su vencimiento. El reloj del sistema se
  // lo encarga a Asio; el virtual lo apunta y lo despierta cuando llega.
  virtual void armar(Temporizador& t) = 0;
  virtual void desarmar(Temporizador& t) = 0;

  // Si el tiempo pasa por su cuenta mientras el runtime espera (el del
  // sistema) o solo cuando el runtime se lo pide (el virtual).
  virtual bool pasa_solo() const { return true; }
  // El runtime lo llama cuando no tiene nada listo que correr: un reloj que
  // no pasa solo salta al vencimiento más próximo y despierta a los que
  // vencen en él. false si no había ninguno.
  virtual bool saltar_al_proximo() { return false; }

  // Para los relojes derivados.
  static Instante vencimiento(const Temporizador& t);
  static asio::steady_timer& espera_asio(Temporizador& t);
  // Lo despierta como vencido, ya o en la siguiente vuelta del ejecutor (si
  // entretanto se cancela o se vuelve a armar, ya no).
  static void vencer(Temporizador& t);
  static void vencer_luego(Temporizador& t);
};

// El monótono del sistema: el de todo runtime al que no se le dio otro, y el
// que miden las esperas síncronas que no corren en un runtime (la E/S de las
// tuberías con plazo, que espera en el núcleo).
Reloj& reloj_del_sistema();

// El reloj del runtime del ejecutor (el del sistema si nadie puso otro).
Reloj& reloj_de(const Ejecutor& ejecutor);

// La hora del reloj del runtime del ejecutor.
inline Instante ahora(const Ejecutor& ejecutor) { return reloj_de(ejecutor).ahora(); }

}  // namespace kit
