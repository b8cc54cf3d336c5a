/*
 * Closes a valid Windows handle, then resets it to INVALIDO.
 */
#include "win.hpp"

#include "tavro_windows/handle.hpp"

namespace tavro::windows {

void Handle::cerrar() noexcept {
  if (valido()) ::CloseHandle(win());
  valor_ = INVALIDO;
}

}  // namespace tavro::windows
