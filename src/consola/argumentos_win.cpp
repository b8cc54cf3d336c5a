#include <windows.h>

#include "consola/argumentos.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::consola {

// `argv` de la biblioteca de C sale de la página de códigos del sistema: se
// parte la línea UTF-16 del proceso para no perder ningún carácter.
std::vector<std::string> argumentos_del_proceso(int, char**) {
  const wchar_t* linea = ::GetCommandLineW();
  std::vector<std::string> r;
  if (linea == nullptr) return r;
  const auto partes = partir_linea_de_ordenes(reinterpret_cast<const char16_t*>(linea));
  for (std::size_t i = 1; i < partes.size(); ++i) r.push_back(windows::de_utf16(partes[i]));
  return r;
}

}  // namespace tavro::consola
