#pragma once
// Un reparto de trabajo independiente entre unos pocos hilos que viven lo que
// dura la llamada. Si el sistema no deja crear hilos (un proceso aislado que
// no puede), el trabajo se hace entero en el hilo que llama. Los hilos se
// llaman "tavro-firmas": lo que se reparte es la comprobación de firmas.

#include <cstddef>
#include <functional>

namespace tavro::identidad {

// Hilos como mucho, contando el que llama.
inline constexpr unsigned MAX_HILOS = 8;

// Llama a `tarea(i)` para cada i de [0, n), cada uno una sola vez, en
// cualquier orden y quizá a la vez; vuelve cuando todas acabaron. Con menos
// de `minimo` elementos no se reparte.
void en_paralelo(std::size_t n, const std::function<void(std::size_t)>& tarea, std::size_t minimo = 64);

}  // namespace tavro::identidad
