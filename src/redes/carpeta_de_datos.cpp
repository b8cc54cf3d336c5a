/*
 * Keeps the paths of the active network in step by deriving them all from one base folder.
 */
#include "redes/carpeta_de_datos.hpp"

namespace tavro::redes {

CarpetaDeDatos CarpetaDeDatos::con_directorio(std::filesystem::path directorio) {
  CarpetaDeDatos c;
  c.directorio = std::move(directorio);
  c.fijar_red_activa(std::nullopt);
  return c;
}

// With «casa», `estado` is `directorio`/redes/casa/estado; with no name, `directorio`/estado.
void CarpetaDeDatos::fijar_red_activa(std::optional<std::string> nombre) {
  const auto base = nombre ? directorio / "redes" / *nombre : directorio;
  llave = base / "llave";
  estado = base / "estado";
  raiz = base / "raiz.llave";
  respaldo = base / "respaldo";
  admin = base / "admin.llave";
  red = std::move(nombre);
}

}  // namespace tavro::redes
