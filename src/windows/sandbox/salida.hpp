#pragma once
// Cómo terminó un proceso de red, y el texto que lo explica a las personas
// (el bucle de supervisión lo registra; `invitar` y `unirse` lo muestran).

#include <cstdint>
#include <optional>
#include <string>

#include "tavro/resultado.hpp"

namespace tavro::sandbox {

struct SalidaDelProceso {
  // El código de salida: el de Windows (32 bits), o en Linux el de exit().
  std::uint32_t codigo = 0;
  // Linux: la señal que lo mató, su nombre ("SIGKILL") y si es la de un fallo
  // del propio programa (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP).
  std::optional<int> senal;
  std::string nombre_de_senal;
  bool senal_de_fallo = false;
  friend bool operator==(const SalidaDelProceso&, const SalidaDelProceso&) = default;
};

// El código de salida, o el error de la espera.
using ResultadoDeEspera = Resultado<SalidaDelProceso>;

// "salió con código 0", "terminó por una excepción (0xC0000005)", "lo terminó
// otro proceso (código -1)", "Windows no pudo iniciarlo (STATUS_DLL_INIT_FAILED)",
// "salió con código 0x80000003", "error al esperarlo: {}"; en Linux además
// "terminó por una excepción (SIGSEGV)" y "lo terminó la señal SIGKILL".
std::string explicar_salida(const ResultadoDeEspera& resultado);

}  // namespace tavro::sandbox
