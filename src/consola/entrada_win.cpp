#include <windows.h>

#include <string>

#include "consola/entrada.hpp"

namespace tavro::consola {

namespace {
class Stdin final : public FuenteBytes {
 public:
  Resultado<std::size_t> leer(std::span<std::uint8_t> destino) override {
    HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD leidos = 0;
    if (!::ReadFile(h, destino.data(), static_cast<DWORD>(destino.size()), &leidos, nullptr)) {
      const DWORD e = ::GetLastError();
      // Una tubería cerrada por el otro lado es el final de la entrada.
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return std::size_t{0};
      return Error::sistema("ReadFile falló (os error " + std::to_string(e) + ")", Categoria::otra, e);
    }
    return static_cast<std::size_t>(leidos);
  }
};
}  // namespace

FuenteBytes& fuente_stdin() {
  static Stdin s;
  return s;
}

bool entrada_es_terminal() {
  // Una consola es un dispositivo de caracteres; también lo es NUL, pero
  // GetConsoleMode solo va bien con una consola de verdad.
  DWORD modo = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &modo) != 0;
}

}  // namespace tavro::consola
