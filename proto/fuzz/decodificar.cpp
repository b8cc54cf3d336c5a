// Objetivo de libFuzzer: decodifica la entrada como cada mensaje que llega de
// fuera y, si decodifica, comprueba que la recodificación es estable: el largo
// anunciado es el escrito y decodificar lo recodificado da el mismo mensaje.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "proto/mensajes.hpp"

namespace {

template <class M>
void probar(std::span<const std::uint8_t> datos) {
  auto r = M::decodificar(datos);
  if (!r.ok()) {
    // El texto del error tiene que poder formarse siempre.
    if (r.error().texto().empty()) std::abort();
    return;
  }
  const proto::Bytes bytes = r->a_bytes();
  if (bytes.size() != r->largo()) std::abort();
  auto otra = M::decodificar(bytes);
  if (!otra.ok() || !(*otra == *r)) std::abort();
  if (otra->a_bytes() != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const std::span<const std::uint8_t> s(datos, largo);
  probar<proto::Firmado>(s);
  probar<proto::Estado>(s);
  probar<proto::Mensaje>(s);
  probar<proto::Inicio>(s);
  probar<proto::PeticionApi>(s);
  // La lectura de tramas sobre la misma entrada, en trozos de 3 bytes.
  proto::LectorMemoria lector(s, 3);
  while (true) {
    auto t = proto::leer_trama(lector, 4096);
    if (!t.ok()) break;
  }
  return 0;
}
