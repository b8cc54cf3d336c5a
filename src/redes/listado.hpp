#pragma once
// Las redes guardadas en `directorio`/redes: el listado, su paso y la
// búsqueda por llave raíz.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "identidad/estado.hpp"
#include "redes/carpeta_de_datos.hpp"

namespace tavro::redes {

// Una red guardada; sin estado cuando el archivo falta o no se puede leer
// (una red que este equipo dejó sigue listada así).
struct EntradaRed {
  std::string carpeta;
  std::optional<identidad::EstadoRed> estado;
};

// El recorrido de `directorio`/redes, una entrada por paso.
class RecorridoRedes {
 public:
  // `t`: el instante con que se leen los estados. Una carpeta que no se puede
  // leer (o que falta) da un recorrido vacío.
  RecorridoRedes(const CarpetaDeDatos& configuracion, std::uint64_t t);

 private:
  friend std::optional<EntradaRed> siguiente_red(RecorridoRedes& recorrido);
  std::filesystem::path carpeta_;
  std::filesystem::directory_iterator it_;
  std::uint64_t t_ = 0;
};

// La siguiente red, o nada al final. Salta las entradas ilegibles y las de
// nombre que no es de carpeta de red.
std::optional<EntradaRed> siguiente_red(RecorridoRedes& recorrido);

// Todas, ordenadas por los bytes del nombre de carpeta. Nunca falla.
std::vector<EntradaRed> listar(const CarpetaDeDatos& configuracion);
std::vector<EntradaRed> listar(const CarpetaDeDatos& configuracion, std::uint64_t t);

// La carpeta de la primera red del listado cuyo estado tiene esa raíz.
std::optional<std::string> buscar_por_raiz(const CarpetaDeDatos& configuracion, std::span<const std::uint8_t, 32> raiz);

}  // namespace tavro::redes
