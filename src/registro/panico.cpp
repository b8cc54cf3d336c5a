/*
 * Logs the cause and the stack trace when the process terminates, then calls the earlier handler
 * where that applies, and aborts.
 */
#include "registro/panico.hpp"

#include <cstdlib>
#include <exception>

#include "registro/archivo.hpp"
#include "registro/capas.hpp"

namespace tavro::registro {

namespace {
std::terminate_handler manejador_anterior = nullptr;

[[noreturn]] void gancho_de_panico() {
  registrar(NivelRegistro::error, "tavro::panico", descripcion_del_panico() + " " + capturar_traza());
  if (!preparado() && clase_de_proceso() != ClaseDeProceso::red && manejador_anterior != nullptr) manejador_anterior();
  // Reached also if the earlier handler returns, since this function must not.
  std::abort();
}
}  // namespace

std::string descripcion_del_panico() {
  const std::exception_ptr e = std::current_exception();
  if (!e) return "std::terminate sin excepción en curso";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return std::string("excepción sin capturar: ") + x.what();
  } catch (...) {
    return "excepción sin capturar de tipo desconocido";
  }
}

void instalar_gancho_de_panico() {
  const std::terminate_handler anterior = std::set_terminate(gancho_de_panico);
  // On a second install set_terminate returns our own hook; storing it would make the hook call
  // itself without end.
  if (anterior != gancho_de_panico) manejador_anterior = anterior;
}

}  // namespace tavro::registro
