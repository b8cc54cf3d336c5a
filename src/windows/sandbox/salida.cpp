/*
 * Turns the outcome of waiting for a process into one Spanish phrase, testing a failed wait first,
 * then a signal, then the exit code.
 */
#include "windows/sandbox/salida.hpp"

#include <fmt/format.h>

namespace tavro::sandbox {

std::string explicar_salida(const ResultadoDeEspera& resultado) {
  if (!resultado.ok()) return fmt::format("error al esperarlo: {}", resultado.error().texto());
  const SalidaDelProceso& s = *resultado;
  if (s.senal) {
    if (s.senal_de_fallo) return fmt::format("terminó por una excepción ({})", s.nombre_de_senal);
    return fmt::format("lo terminó la señal {}", s.nombre_de_senal);
  }
  const std::uint32_t c = s.codigo;
  // The two exact codes go before the range tests, which would otherwise catch them: both have 0xC
  // or more in the top four bits.
  if (c == 0xC0000142u) return "Windows no pudo iniciarlo (STATUS_DLL_INIT_FAILED)";
  if (c == 0xFFFFFFFFu) return "lo terminó otro proceso (código -1)";
  if ((c >> 28) == 0xCu) return fmt::format("terminó por una excepción (0x{:08X})", c);
  if (c >= 0x80000000u) return fmt::format("salió con código 0x{:08X}", c);
  return fmt::format("salió con código {}", c);
}

}  // namespace tavro::sandbox
