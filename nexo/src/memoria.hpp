#pragma once
// Devolver al sistema la memoria libre que el asignador guarda. Tras una
// lluvia de handshakes, lo liberado queda en las listas del asignador y la
// memoria residente no baja sola.

namespace nexo::detalle {

void devolver_memoria_al_sistema();

}  // namespace nexo::detalle
