#include "comun.hpp"

namespace nexo::pruebas {

// En Windows Asio espera los sockets UDP desde un hilo suyo (su reactor de
// select): el aviso de un datagrama puede llegar cuando el runtime ya no tiene
// nada listo, y el reloj virtual saltaría en medio de un handshake o de un
// eco. Con el reloj del sistema los plazos se cumplen de verdad.
tavro::Resultado<kit::Runtime> runtime_de_las_pruebas() { return kit::crear_runtime(); }

}  // namespace nexo::pruebas
