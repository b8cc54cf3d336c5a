#include "kit/runtime.hpp"

#include <system_error>

#include "tavro/textos_fijos.hpp"

namespace kit {

tavro::Resultado<Runtime> crear_runtime() {
  try {
    // La pista de concurrencia 1 quita los cerrojos internos de Asio.
    return Runtime(std::make_unique<asio::io_context>(1));
  } catch (const std::system_error& e) {
    return tavro::Error::sistema(e.code().message(), tavro::Categoria::otra, e.code().value())
        .contexto(std::string(tavro::textos::CONTEXTO_RUNTIME));
  }
}

}  // namespace kit
