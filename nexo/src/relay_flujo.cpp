/*
 * Gathers reads from a stream until the blank line that ends an HTTP header, then splits the bytes
 * there.
 */
#include "relay_flujo.hpp"

#include <array>

namespace nexo::relay {

kit::Tarea<tavro::Resultado<std::string>> leer_cabecera_http(Flujo& f, std::string& sobrante, std::size_t maximo) {
  std::string leido;
  std::array<std::uint8_t, 1024> bufer;
  for (;;) {
    if (const auto fin = leido.find("\r\n\r\n"); fin != std::string::npos) {
      sobrante = leido.substr(fin + 4);
      // The last header line keeps its own CRLF: "A\r\n\r\nXY" returns "A\r\n" and leaves "XY" in
      // sobrante.
      leido.resize(fin + 2);
      co_return leido;
    }
    if (leido.size() > maximo) co_return tavro::Error::mensaje("cabecera HTTP demasiado larga");
    auto n = co_await f.leer(bufer);
    if (!n) co_return std::move(n).error();
    if (*n == 0) co_return tavro::Error::mensaje("el flujo se cerró antes del final de la cabecera HTTP");
    leido.append(reinterpret_cast<const char*>(bufer.data()), *n);
  }
}

}  // namespace nexo::relay
