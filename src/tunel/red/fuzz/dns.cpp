// Objetivo de libFuzzer del códec DNS y del servidor de nombres: la entrada
// se lee como un mensaje DNS (si decodifica, recodificarlo da un mensaje que
// se vuelve a leer igual) y como el paquete IP que llegaría al servidor (si
// hay respuesta, es un paquete IPv6/UDP bien formado con un mensaje legible).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "tunel/red/dns.hpp"
#include "tunel/red/servidor_dns.hpp"

namespace {

using namespace tavro::red;

const ZonaDns& zona() {
  static const ZonaDns z = [] {
    ZonaDns z;
    z.dominio = dns::nombre_de_texto("casa.internal");
    RegistroZona r;
    r.ipv6 = std::array<std::uint8_t, 16>{0xfd, 1, 2, 3, 4, 5};
    r.ipv4 = std::array<std::uint8_t, 4>{10, 8, 0, 2};
    z.poner(*dns::nombre_de_texto("pc.casa.internal"), r);
    return z;
  }();
  return z;
}

void comprobar_respuesta(const std::vector<std::uint8_t>& r) {
  if (r.size() < 48 || r[0] != 0x60 || r[6] != 17) std::abort();
  const std::size_t udp = (std::size_t{r[44]} << 8) | r[45];
  if (udp + 40 != r.size()) std::abort();
  auto m = dns::decodificar(std::span<const std::uint8_t>(r).subspan(48));
  if (!m.ok() || !m->es_respuesta()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const std::span<const std::uint8_t> s(datos, largo);
  if (auto m = dns::decodificar(s); m.ok()) {
    if (auto b = dns::codificar(*m); b.ok()) {
      auto otra = dns::decodificar(*b);
      if (!otra.ok()) std::abort();
      // Los nombres salen enteros: la segunda vuelta da los mismos bytes.
      auto b2 = dns::codificar(*otra);
      if (!b2.ok() || *b2 != *b) std::abort();
    }
    if (!m->es_respuesta()) (void)dns::codificar(responder_dns(*m, zona()));
  }
  // La entrada como la carga UDP de una pregunta al servidor...
  std::vector<std::uint8_t> p(48 + largo, 0);
  p[0] = 0x60;
  const auto udp = static_cast<std::uint16_t>(8 + largo);
  p[4] = static_cast<std::uint8_t>(udp >> 8);
  p[5] = static_cast<std::uint8_t>(udp);
  p[6] = 17;
  p[42] = 0;
  p[43] = 53;
  p[44] = p[4];
  p[45] = p[5];
  std::copy(s.begin(), s.end(), p.begin() + 48);
  if (largo + 8 <= 0xFFFF)
    if (auto r = responder_paquete_dns(p, zona())) comprobar_respuesta(*r);
  // ...y como el paquete entero.
  if (auto r = responder_paquete_dns(s, zona())) comprobar_respuesta(*r);
  return 0;
}
