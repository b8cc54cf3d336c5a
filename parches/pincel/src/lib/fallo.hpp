#pragma once
// Fallos internos del renderizador: un invariante roto (un color fuera de 0 a
// 1, un rectángulo que no es finito, un búfer que no se puede crear) que una
// ventana válida nunca alcanza. Terminan el programa con un texto corto.

namespace pincel {

[[noreturn]] void fallo_interno(const char* texto);

}  // namespace pincel
