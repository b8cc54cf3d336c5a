// La salida estándar y la de errores de tavro.exe, en modo binario.
//
// En su modo de texto la biblioteca de C de Windows escribe "\r\n" por cada
// "\n": lo que el programa saca por una tubería o a un archivo no sería lo
// mismo que en Linux, y quien lo lee (un guion, el panel) vería otros bytes.
// Se fija antes de `main`, para que no se escape nada en modo de texto.

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

[[maybe_unused]] const bool salidas_binarias = [] {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

}  // namespace
