#pragma once
// Lo que las ventanas de SDL necesitan del sistema de ventanas, en un solo
// sitio (SDL_syswm.h trae Xlib o windows.h y solo lo incluye su .cpp).

#include <optional>

#include "telar/dibujo/ventana_nativa.hpp"

struct SDL_Window;

namespace telar::sdl {

// Antes de SDL_Init, en el hilo de la ventana. En X11, SDL despierta su
// bucle con un XSendEvent a su ventana por una segunda conexión con el
// servidor; el servidor puede atender antes el XDestroyWindow del cierre por
// la primera, y el BadWindow de ese despertar, que no lleva nada, llega al
// cerrar la segunda conexión en SDL_Quit: el manejador de Xlib por omisión
// acabaría el programa con 1. Este manejador ignora solo ese error
// (BadWindow en X_SendEvent) y pasa los demás al de antes. SDL guarda el que
// hay al iniciarse y lo vuelve a poner justo antes de cerrar sus
// conexiones: por eso ha de ponerse antes que SDL_Init. En Windows no hace
// nada.
void preparar_sistema();

// La ventana del sistema de una ventana de SDL, para el búfer donde se
// presenta: nada si SDL no la da o no es de X11 ni de Win32 (SDL_GetError
// dice por qué).
std::optional<dibujo::VentanaNativa> ventana_nativa(SDL_Window* w);

}  // namespace telar::sdl
