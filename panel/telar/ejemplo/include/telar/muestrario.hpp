#pragma once
// El muestrario: una aplicación con todos los controles, la que enseñan la
// ventana de ejemplo y sus pruebas (bajo Xvfb, con el simulador).

#include <memory>
#include <string>
#include <vector>

#include "telar/aplicacion.hpp"
#include "telar/texto/fuentes_sistema.hpp"

namespace telar::muestrario {

struct Estado {
  std::string nombre, frase;
  bool casilla = false, interruptor = true;
  std::optional<std::string> eleccion;
  int pulsaciones = 0;
  bool modal = false;
  bool oscuro = false;
  std::vector<std::string> registro;  // lo que ha pasado, una línea por mensaje
};

struct Mensaje {
  enum class Tipo : std::uint8_t { Nombre, Frase, Casilla, Interruptor, Elegir, Pulsar, AbrirModal, CerrarModal, Enviar, Tema };
  Tipo tipo;
  std::string texto;
  bool valor = false;
};

std::unique_ptr<AplicacionDe<Estado, Mensaje>> crear();

// Las fuentes del muestrario: las del sistema o, con una carpeta, las DejaVu
// que haya en ella. Las pruebas dan la de fonts-dejavu-core, también bajo
// Wine, cuyo prefijo no trae las fuentes de Windows.
std::unique_ptr<escritura::FuentesSistema> fuentes(const std::string& carpeta_dejavu);

}  // namespace telar::muestrario
