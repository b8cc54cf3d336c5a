#pragma once
// Los cambios de un enlace por rtnetlink (libmnl): la MTU, levantarlo y sus
// direcciones. Cada petición pide confirmación, así que un fallo del núcleo
// vuelve como su errno.

#include <cstdint>

#include "tavro/resultado.hpp"
#include "tunel/interfaz/interfaz.hpp"

namespace tavro::interfaz {

class Rtnetlink {
 public:
  static Resultado<Rtnetlink> abrir();
  ~Rtnetlink();
  Rtnetlink(Rtnetlink&& otro) noexcept;
  Rtnetlink& operator=(Rtnetlink&&) = delete;
  Rtnetlink(const Rtnetlink&) = delete;

  // RTM_NEWLINK: pone la MTU y levanta el enlace.
  Hecho poner_mtu_y_levantar(std::uint32_t indice, std::uint32_t mtu);
  // RTM_NEWADDR: la dirección como local, sin dirección del otro extremo; el
  // núcleo pone la ruta del prefijo.
  Hecho anadir_direccion(std::uint32_t indice, const DireccionConPrefijo& direccion);

 private:
  struct Socket;
  explicit Rtnetlink(Socket* s) : s_(s) {}
  Socket* s_;
};

}  // namespace tavro::interfaz
