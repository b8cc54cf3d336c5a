/*
 * Holds the pipe rules shared by both platforms: who may open the API pipe, how a panel pipe is
 * named, and how a deadline becomes a Win32 wait. Timed reads and writes both go to
 * detalle::con_plazo, which tells them apart by whether the span is const.
 */
#include "tavro_windows/tuberia.hpp"

#include "con_plazo.hpp"

namespace tavro::windows {

Resultado<DescriptorSeguridad> descriptor_de_tuberia_api(const Sid& usuario) {
  TAVRO_PROBAR(Sid autenticados, Sid::de_texto(SID_USUARIOS_AUTENTICADOS));
  // The given user gets full access, while authenticated users get only the client rights.
  return DescriptorSeguridad::con_permisos({{usuario, GENERICO_TODO}, {std::move(autenticados), ACCESO_CLIENTE_API}},
                                           false);
}

std::string nombre_tuberia_del_panel(std::string_view id, char sufijo) {
#if defined(_WIN32)
  std::string nombre = "\\\\.\\pipe\\tavro-panel-";
#else
  std::string nombre = "tavro-panel-";
#endif
  nombre += id;
  nombre += '-';
  nombre += sufijo;
  return nombre;
}

std::uint32_t milisegundos_de_plazo(std::optional<std::chrono::nanoseconds> plazo) {
  if (!plazo) return 0xFFFFFFFFu;  // INFINITE
  // Truncates towards zero: 999 microseconds become 0, which means no wait at all.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*plazo).count();
  // A deadline already past must not wrap round to a huge unsigned wait.
  if (ms < 0) return 0;
  // 0xFFFFFFFF es INFINITE: un plazo finito nunca se vuelve infinito.
  if (ms >= 0xFFFFFFFFll) return 0xFFFFFFFEu;
  return static_cast<std::uint32_t>(ms);
}

Resultado<std::size_t> leer_con_plazo(const Handle& handle, std::span<std::uint8_t> destino,
                                      std::optional<std::chrono::nanoseconds> plazo) {
  return detalle::con_plazo(handle, destino, plazo);
}

Resultado<std::size_t> escribir_con_plazo(const Handle& handle, std::span<const std::uint8_t> datos,
                                          std::optional<std::chrono::nanoseconds> plazo) {
  return detalle::con_plazo(handle, datos, plazo);
}

}  // namespace tavro::windows
