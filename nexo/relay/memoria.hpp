#pragma once
// Devolver al sistema la memoria que quedó libre. Tras una ráfaga de miles de
// sesiones HTTPS (cada una con su estado de OpenSSL y sus búferes), el montón
// queda lleno de huecos libres entre lo que sigue vivo; el asignador no los
// devuelve solo, y el proceso se queda con cientos de MB que no usa.

namespace nexo::relay {

void devolver_memoria_libre();

}  // namespace nexo::relay
