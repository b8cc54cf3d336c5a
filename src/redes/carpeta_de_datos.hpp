#pragma once
// La carpeta de datos del equipo y las rutas de los archivos de su red
// activa. Es la parte de la configuración que conoce el almacén de redes; la
// configuración entera la extiende con los ajustes de los demás papeles.

#include <filesystem>
#include <optional>
#include <string>

namespace tavro::redes {

struct CarpetaDeDatos {
  std::filesystem::path directorio;
  // Rutas de la red activa (o directamente bajo `directorio` si no la hay).
  std::filesystem::path llave, estado, raiz, respaldo, admin;
  std::optional<std::string> red;
  bool activa_ilegible = false;

  // La carpeta `directorio` sin red activa.
  static CarpetaDeDatos con_directorio(std::filesystem::path directorio);

  // Cambia la red activa y recalcula las cinco rutas que dependen de ella.
  void fijar_red_activa(std::optional<std::string> nombre);
  // La marca de la red activa.
  std::filesystem::path marca_activa() const { return directorio / "activa"; }
};

}  // namespace tavro::redes
