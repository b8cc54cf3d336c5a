/*
 * Registers and restarts the service when the default configuration file is in use, and otherwise
 * only prints how to start the network. Errors from the steps end here as printed text, so callers
 * get no result to check.
 */
#include "ordenes/activar_servicio.hpp"

#include <fmt/format.h>

#include "consola/salida.hpp"

namespace tavro::ordenes {

namespace {

namespace servicio = windows::servicio;

#if defined(_WIN32)
constexpr std::string_view ARRANCALO = "Arráncalo con: sc.exe start tavro (en una terminal de administrador)\n";
#else
// Sin gestor de servicios el error ya lo dice; donde lo hay, el servicio
// también se arranca en primer plano.
constexpr std::string_view ARRANCALO = "Arráncalo con: tavro arrancar (como root)\n";
#endif

// The order matters: registration comes first, so the restart runs with the updated service. The
// first failing step ends the sequence, so a failed stop means no start is attempted.
Hecho registrar_y_rearrancar(const EntornoDeInstalador& e) {
  TAVRO_COMPROBAR(e.registrar_servicio());
  TAVRO_COMPROBAR(servicio::detener(e.servicios));
  return servicio::arrancar(e.servicios, std::nullopt);
}

}  // namespace

void activar_servicio_con(bool archivo_por_omision, const EntornoDeInstalador& e) {
  if (!archivo_por_omision) {
    consola::escribir_salida("Arranca la red con: tavro arrancar\n");
    return;
  }
  if (auto r = registrar_y_rearrancar(e); !r) {
    consola::escribir_error(fmt::format("no se pudo activar el servicio: {}\n", r.error().texto()));
    consola::escribir_salida(ARRANCALO);
    return;
  }
  consola::escribir_salida("✓ El servicio tavro está en marcha y arranca solo al encender.\n");
}

void activar_servicio(bool archivo_por_omision) {
  activar_servicio_con(archivo_por_omision, entorno_de_instalador_del_sistema());
}

}  // namespace tavro::ordenes
