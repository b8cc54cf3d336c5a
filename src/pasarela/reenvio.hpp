#pragma once
// El interruptor del reenvío IPv4 de una interfaz. En Linux es el de verdad
// (/proc/sys/net/ipv4/conf/<interfaz>/forwarding, del espacio de red de quien
// llama); en Windows este programa no hace de pasarela y todo se niega con
// "sin pasarela en este sistema".

#include <string>
#include <string_view>

#include "tavro/resultado.hpp"

namespace tavro::pasarela {

// El texto con que se niega el interruptor donde no hay pasarela.
inline constexpr const char* SIN_PASARELA = "sin pasarela en este sistema";

class ConmutadorReenvio {
 public:
  virtual ~ConmutadorReenvio() = default;
  // Si la interfaz ya reenvía IPv4.
  virtual Resultado<bool> activado(const std::string& interfaz) = 0;
  virtual Hecho poner(const std::string& interfaz, bool activado) = 0;
};

// El del sistema: /proc/sys en Linux, la negativa en Windows.
ConmutadorReenvio& conmutador_del_sistema();

// Un nombre que puede ir en una ruta del sistema: de 1 a 15 bytes, sin "/",
// sin blancos ni controles, y ni "." ni "..". Los nombres salen del archivo
// de apunte, así que no se confía en ellos.
bool nombre_de_interfaz_valido(std::string_view nombre);

}  // namespace tavro::pasarela
