// Objetivo de libFuzzer del lector de peticiones HTTP del relay, lo primero
// que lee de cualquiera que se conecte. La entrada se corta como la corta el
// servidor (hasta la línea en blanco, sin ella) y se lee entera también. Una
// petición leída tiene que salir de los bytes de la entrada, y escrita de
// nuevo en su forma más simple (con la cabecera Upgrade en otra caja) tiene
// que leerse igual.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http.hpp"

using namespace nexo::relay;

namespace {

// Sin abort no hay hallazgo: libFuzzer guarda la entrada que lo provocó.
void exigir(bool condicion) {
  if (!condicion) std::abort();
}

bool misma(const Peticion& a, const Peticion& b) {
  return a.metodo == b.metodo && a.ruta == b.ruta && a.upgrade == b.upgrade;
}

// El nombre de la cabecera con la caja de cada letra según los bits de `caja`.
std::string nombre_upgrade(std::uint8_t caja) {
  std::string n = "upgrade";
  for (std::size_t i = 0; i < n.size(); ++i)
    if (caja & (1u << i)) n[i] = static_cast<char>(n[i] - 'a' + 'A');
  return n;
}

void probar(std::string_view cabecera, std::uint8_t caja) {
  const auto p = leer_peticion(cabecera);
  if (!p) return;
  // Todo lo leído sale de la entrada: no puede ser más largo que ella.
  exigir(p->metodo.size() + p->ruta.size() + p->upgrade.size() <= cabecera.size());
  // La primera línea es «método ruta HTTP/1.x»: el método no lleva espacios y
  // ni él ni la ruta cruzan el final de la línea.
  exigir(p->metodo.find(' ') == std::string::npos);
  const std::string inicio = p->metodo + " " + p->ruta + " HTTP/1.";
  exigir(cabecera.starts_with(inicio));
  exigir(cabecera.find("\r\n") >= inicio.size());
  exigir(p->upgrade.find("\r\n") == std::string::npos);
  if (!p->upgrade.empty()) {
    for (const char extremo : {p->upgrade.front(), p->upgrade.back()}) exigir(extremo != ' ' && extremo != '\t');
  }

  // Escrita de nuevo, en otra versión 1.x y con la cabecera en otra caja.
  std::string otra = p->metodo + " " + p->ruta + " HTTP/1.0\r\nHost: relay\r\n";
  if (!p->upgrade.empty()) otra += nombre_upgrade(caja) + ":\t" + p->upgrade + " \r\n";
  const auto q = leer_peticion(otra);
  exigir(q && misma(*p, *q));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const std::string_view entrada(reinterpret_cast<const char*>(datos), largo);
  const std::uint8_t caja = largo ? datos[largo - 1] : 0;
  probar(entrada, caja);
  // Lo que le llega de verdad: hasta el final de la última línea de cabecera.
  if (const auto fin = entrada.find("\r\n\r\n"); fin != std::string_view::npos) probar(entrada.substr(0, fin + 2), caja);
  return 0;
}
