// Objetivo de libFuzzer del lector de mensajes del vecindario: la entrada es
// un datagrama que llega de la red local. Si se lee, volver a escribirlo da
// los mismos bytes (y la firma se comprueba sin leer fuera); si no, no pasa
// nada más. La tabla de vecinos juzga lo leído como lo haría el vecindario.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "descubrimiento/anuncio.hpp"
#include "descubrimiento/firma.hpp"
#include "descubrimiento/vecinos.hpp"

using namespace nexo::descubrimiento;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const std::span<const std::uint8_t> entrada(datos, largo);
  auto m = leer(entrada);
  if (!m) return 0;
  if (m->tipo == Tipo::pregunta) {
    if (escribir(m->pregunta) != std::vector<std::uint8_t>(entrada.begin(), entrada.end())) std::abort();
    return 0;
  }
  auto cuerpo = cuerpo_de(m->anuncio);
  if (!cuerpo) std::abort();
  if (con_firma(*cuerpo, m->anuncio.firma) != std::vector<std::uint8_t>(entrada.begin(), entrada.end())) std::abort();
  if (!std::equal(cuerpo->begin(), cuerpo->end(), m->firmado.begin(), m->firmado.end())) std::abort();
  (void)anuncio_autentico(*m);
  static Vecinos vecinos(nexo::IdEquipo{}, Vecinos::Limites{8, std::chrono::seconds(120), 120'000});
  if (vecinos.juzgar(m->anuncio, m->anuncio.marca_ms, false) == Veredicto::vale)
    vecinos.guardar(m->anuncio, utiles(m->anuncio.direcciones, 1), Instante{});
  return 0;
}
