/*
 * Both names derive from the account's SID text, so one account gets the same pair at each launch.
 */
#include "windows/sandbox/contenedor.hpp"

namespace tavro::sandbox {

Resultado<std::string> nombre_del_contenedor(const windows::Sid& cuenta) {
  TAVRO_PROBAR(const std::string sid, cuenta.a_texto());
  std::string nombre = "tavro.red." + sid;
  // The prefix takes 10 bytes, so 54 bytes of SID text still fit and 55 are refused.
  if (nombre.size() > TOPE_NOMBRE_DE_CONTENEDOR)
    return Error::mensaje("el SID de la cuenta es demasiado largo para el AppContainer: " + nombre,
                          Categoria::entrada_invalida);
  return nombre;
}

std::string nombre_de_la_regla(const std::string& contenedor) { return "Tavro: entrada UDP de " + contenedor; }

}  // namespace tavro::sandbox
