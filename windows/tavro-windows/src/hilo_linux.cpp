/*
 * Names the calling thread, cut to 15 bytes because Linux allows 16 including the terminator.
 */
#include <pthread.h>

#include <string>

#include "tavro_windows/hilo.hpp"

namespace tavro::windows {

void nombrar_hilo_actual(std::string_view nombre) {
  const std::string corto(nombre.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), corto.c_str());
}

}  // namespace tavro::windows
