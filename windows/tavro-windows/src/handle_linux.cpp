#include <unistd.h>

#include "tavro_windows/handle.hpp"

namespace tavro::windows {

void Handle::cerrar() noexcept {
  // El descriptor 0 es un descriptor válido en Linux (la entrada estándar).
  if (valor_ >= 0) ::close(static_cast<int>(valor_));
  valor_ = INVALIDO;
}

}  // namespace tavro::windows
