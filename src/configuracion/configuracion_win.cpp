/*
 * Supplies the Windows default paths from one static object, built on the first call and returned
 * by reference from then on.
 */
#include "configuracion/configuracion.hpp"

namespace tavro {

const RutasPorOmision& rutas_por_omision() {
  static const RutasPorOmision r{L"C:\\ProgramData\\Tavro\\tavro.conf", L"C:\\ProgramData\\Tavro\\datos",
                                 L"C:\\ProgramData\\Tavro\\registro", "\\\\.\\pipe\\tavro",
                                 L"C:\\Windows\\System32\\drivers\\etc\\hosts"};
  return r;
}

}  // namespace tavro
