/*
 * Measures the running process through procfs: resident memory comes from the status text, then
 * open descriptors from counting directory entries. If either step fails the result is an error,
 * so no half-filled measurement is returned.
 */
#include <errno.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "registro/recursos.hpp"

namespace tavro::registro {

Resultado<Recursos> consultar_recursos() {
  // VmRSS de /proc/self/status ya viene en KiB.
  std::ifstream estado("/proc/self/status");
  if (!estado) return Error::de_errno(errno != 0 ? errno : ENOENT).contexto("/proc/self/status");
  std::optional<std::uint64_t> kib;
  for (std::string linea; std::getline(estado, linea);) {
    if (!linea.starts_with("VmRSS:")) continue;
    const auto inicio = linea.find_first_of("0123456789");
    std::uint64_t v = 0;
    // Parsing stops at the first non-digit, so "VmRSS: 1234 kB" gives 1234. A line without digits,
    // or a number that overflows, leaves kib empty.
    if (inicio != std::string::npos &&
        std::from_chars(linea.data() + inicio, linea.data() + linea.size(), v).ec == std::errc{})
      kib = v;
    break;
  }
  if (!kib) return Error::mensaje("/proc/self/status sin VmRSS", Categoria::datos_invalidos);
  std::error_code ec;
  std::uint32_t abiertos = 0;
  // The error_code overloads report a failed open or increment through ec instead of throwing.
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), fin; !ec && it != fin; it.increment(ec)) ++abiertos;
  if (ec) return Error::de_errno(ec.value()).contexto("/proc/self/fd");
  // El propio listado tiene abierto un descriptor mientras cuenta.
  return Recursos{*kib, abiertos > 0 ? abiertos - 1 : 0};
}

}  // namespace tavro::registro
