// Objetivo de libFuzzer: el primer byte de la entrada elige una fila de la
// tabla (tabla.hpp) y el resto se decodifica como ella. Un mensaje que
// decodifica se recodifica y tiene que volver a dar el mismo valor; una
// lectura de tramas tiene que partir el flujo donde dicen sus cabeceras.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <type_traits>

#include "tabla.hpp"

namespace {

using Datos = std::span<const std::uint8_t>;

// Sin abort no hay hallazgo: libFuzzer guarda la entrada que lo provocó.
void exigir(bool condicion) {
  if (!condicion) std::abort();
}

template <class M>
void probar_mensaje(Datos datos) {
  auto r = M::decodificar(datos);
  if (!r.ok()) {
    // El texto del error tiene que poder formarse siempre.
    exigir(!r.error().texto().empty());
    return;
  }
  const proto::Bytes bytes = r->a_bytes();
  exigir(bytes.size() == r->largo());
  // Codificar tras otros bytes añade lo mismo y no toca lo que había.
  proto::Bytes detras = {0xA5, 0x5A};
  r->codificar(detras);
  exigir(detras.size() == 2 + bytes.size() && detras[0] == 0xA5 && detras[1] == 0x5A &&
         std::equal(bytes.begin(), bytes.end(), detras.begin() + 2));
  // Lo recodificado es el mismo mensaje, y su codificación es un punto fijo.
  auto otra = M::decodificar(bytes);
  exigir(otra.ok() && *otra == *r);
  exigir(otra->a_bytes() == bytes);
}

std::uint64_t largo_anunciado(const std::uint8_t* p) {
  return (std::uint64_t{p[0]} << 24) | (std::uint64_t{p[1]} << 16) | (std::uint64_t{p[2]} << 8) | p[3];
}

// Lee el flujo trama a trama, en lecturas de 3 bytes para cortar cabeceras y
// cuerpos, y comprueba cada paso contra las cabeceras de la propia entrada.
void probar_tramas(Datos datos) {
  proto::LectorMemoria lector(datos, 3);
  for (;;) {
    const std::size_t inicio = lector.consumidos();
    const std::size_t quedan = datos.size() - inicio;
    auto t = proto::leer_trama(lector, proto::fuzz::kTopeTrama);
    if (t.ok()) {
      exigir(quedan >= 4 && t->size() == largo_anunciado(&datos[inicio]));
      exigir(std::equal(t->begin(), t->end(), datos.begin() + static_cast<std::ptrdiff_t>(inicio) + 4));
      exigir(lector.consumidos() == inicio + 4 + t->size());
      continue;
    }
    const proto::FalloTrama& f = t.error();
    exigir(!f.a_error().texto().empty());
    if (const auto* grande = f.trama_grande()) {
      // Se rechaza con solo la cabecera leída, antes de reservar el cuerpo.
      exigir(quedan >= 4 && lector.consumidos() == inicio + 4);
      const std::uint64_t largo = largo_anunciado(&datos[inicio]);
      exigir(largo > proto::fuzz::kTopeTrama);
      exigir(grande->trama_grande()->largo == largo && grande->trama_grande()->max == proto::fuzz::kTopeTrama);
    } else {
      // El flujo acabó: limpio solo si acabó entre dos tramas.
      exigir(f.fin_del_flujo() && lector.consumidos() == datos.size());
      exigir(f.antes_de_empezar() == (quedan == 0));
      if (quedan >= 4) exigir(largo_anunciado(&datos[inicio]) > quedan - 4);
    }
    return;
  }
}

template <class M>
void probar(Datos datos) {
  if constexpr (std::is_same_v<M, proto::fuzz::Tramas>) {
    probar_tramas(datos);
  } else {
    probar_mensaje<M>(datos);
  }
}

template <class... Ms>
constexpr std::array<void (*)(Datos), sizeof...(Ms)> funciones(proto::fuzz::Lista<Ms...>) {
  return {&probar<Ms>...};
}

constexpr auto kFunciones = funciones(proto::fuzz::Tabla{});

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  if (largo == 0) return 0;
  kFunciones[datos[0] % kFunciones.size()](Datos(datos + 1, largo - 1));
  return 0;
}
