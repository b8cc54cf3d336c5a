// Objetivo de libFuzzer del lector de tramas del relay y de los cuerpos que
// el servidor lee: la entrada se parte en trozos como llegaría de un flujo
// TCP, cada trama completa se lee como todos sus cuerpos posibles, y una
// trama leída se vuelve a codificar igual. También pasa como consulta DNS.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "dns.hpp"
#include "relay_trama.hpp"

using namespace nexo::relay;

namespace {
void leer_cuerpos(const Trama& t) {
  const std::span<const std::uint8_t> c(t.cuerpo);
  (void)leer_prueba(c);
  (void)leer_bienvenida(c);
  if (auto x = leer_con_id(c)) {
    if (auto ds = leer_direcciones(x->resto)) {
      if (ds->size() > MAX_DIRECCIONES) std::abort();
      std::vector<std::uint8_t> b;
      poner_direcciones(b, *ds);
      if (b.size() != x->resto.size()) std::abort();
    }
  }
  if (auto ds = leer_direcciones(c)) {
    std::vector<std::uint8_t> b;
    poner_direcciones(b, *ds);
    if (b != t.cuerpo) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  if (largo == 0) return 0;
  // El primer byte decide el tamaño de los trozos.
  const std::size_t trozo = 1 + datos[0] % 97;
  std::span<const std::uint8_t> resto(datos + 1, largo - 1);
  LectorTramas lector(512);
  std::size_t consumido = 0;
  while (!resto.empty()) {
    auto parte = resto.subspan(0, std::min(trozo, resto.size()));
    auto n = lector.anadir(parte);
    if (!n) break;
    if (*n > parte.size()) std::abort();
    resto = resto.subspan(*n);
    consumido += *n;
    if (lector.lista()) {
      auto t = lector.tomar();
      if (t.cuerpo.size() > 512) std::abort();
      const auto otra = codificar(t.tipo, t.cuerpo);
      if (otra.size() != CABECERA + t.cuerpo.size()) std::abort();
      leer_cuerpos(t);
    } else if (*n == 0) {
      std::abort();  // sin trama lista, un lector que no toma nada no avanza nunca
    }
  }
  (void)consumido;
  (void)responder_dns({datos, largo}, [](const nexo::IdEquipo&) {
    return std::optional<std::vector<nexo::relay::Direccion>>(std::vector<nexo::relay::Direccion>{
        nexo::relay::Direccion(asio::ip::make_address("192.0.2.1"), 5000)});
  });
  return 0;
}
