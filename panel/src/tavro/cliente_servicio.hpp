#pragma once
// Lo que necesita cada petición del panel al servicio y cada ejecución
// elevada: el programa de consola, la configuración que se le dio al panel
// y el nombre de la tubería de la API local (o el texto del error con que no
// se pudo leer la configuración). Se construye una vez al arrancar; el panel
// y cada tarea tienen su propia copia.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "tavro/valor_o_error.hpp"

namespace panel {

// Un resultado del panel: el valor, o un texto para personas hecho donde
// ocurrió el fallo y que llega tal cual a la actualización.
template <class T>
using ResultadoPanel = ::tavro::ValorOError<T, std::string>;

// El error de leer la configuración al arrancar: "No se pudo leer {}: {}.".
struct ErrorDeConfiguracion {
  std::string texto;
  bool operator==(const ErrorDeConfiguracion&) const = default;
};

struct ClienteServicio {
  // La ruta de "tavro.exe" (en Linux "tavro") junto al panel, en UTF-8.
  std::string programa;
  // La ruta de `--config` que se le dio al panel, ya absoluta y resuelta.
  std::optional<std::string> config;
  // El nombre de la tubería de la API local, o el error de la configuración.
  std::variant<std::string, ErrorDeConfiguracion> tuberia;

  ClienteServicio clone() const { return *this; }
  bool operator==(const ClienteServicio&) const = default;
};

}  // namespace panel
