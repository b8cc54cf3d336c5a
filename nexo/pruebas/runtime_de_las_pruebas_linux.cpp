#include "comun.hpp"

namespace nexo::pruebas {

// Asio ve el datagrama de loopback en la misma vuelta en que llega (epoll en
// el propio hilo): el reloj virtual vale.
tavro::Resultado<kit::Runtime> runtime_de_las_pruebas() { return kit::crear_runtime_virtual(); }

}  // namespace nexo::pruebas
