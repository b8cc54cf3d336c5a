#pragma once
// Estado del proceso que fija la entrada al arrancar y leen los demás
// módulos desde cualquier hilo.

namespace tavro::consola {

// `--panel` o `--frase-stdin`: la frase llega por la primera línea de la
// entrada estándar.
void fijar_frase_por_stdin(bool valor);
bool frase_por_stdin();

}  // namespace tavro::consola
