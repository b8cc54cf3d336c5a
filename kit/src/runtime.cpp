/*
 * Builds a Runtime on a new io_context, turning a std::system_error into a tavro::Error.
 */
#include "kit/runtime.hpp"

#include <system_error>

#include "servicio_reloj.hpp"
#include "tavro/textos_fijos.hpp"

namespace kit {

tavro::Resultado<Runtime> crear_runtime() { return crear_runtime(nullptr); }

tavro::Resultado<Runtime> crear_runtime(std::unique_ptr<Reloj> reloj) {
  try {
    // La pista de concurrencia 1 quita los cerrojos internos de Asio.
    auto contexto = std::make_unique<asio::io_context>(1);
    // Registered before anything asks for the clock: reloj_de would create the default service,
    // and make_service throws if one already exists.
    if (reloj) asio::make_service<detalle::ServicioReloj>(*contexto, std::move(reloj));
    return Runtime(std::move(contexto));
  } catch (const std::system_error& e) {
    return tavro::Error::sistema(e.code().message(), tavro::Categoria::otra, e.code().value())
        .contexto(std::string(tavro::textos::CONTEXTO_RUNTIME));
  }
}

}  // namespace kit
