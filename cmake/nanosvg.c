/* La implementación de nanosvg (lector y rasterizador), una sola vez.
 *
 * Las cabeceras vienen del paquete fuente de SDL2_image, que las usa dentro
 * de su cargador: su comparación de aristas lleva la convención de llamada de
 * SDL (SDLCALL), que aquí es la de C por omisión. Sin HAVE_STDIO_H no se
 * compila la lectura de archivos por su nombre: el panel solo lee SVG de la
 * memoria. */
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define SDLCALL

#define NANOSVG_IMPLEMENTATION
#include "nanosvg.h"
#define NANOSVGRAST_IMPLEMENTATION
#include "nanosvgrast.h"
