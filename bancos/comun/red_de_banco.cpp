/*
 * Builds a repeatable signed network from fixed seeds: the root key signs the document and each
 * member certificate, and the two methods apply them to a fresh state, document first.
 */
#include "red_de_banco.hpp"

#include <string>

#include "identidad/declaracion.hpp"
#include "identidad/firma.hpp"

namespace tavro::bancos {

using namespace identidad;

RedDeBanco::RedDeBanco(int cuantos) {
  semilla.fill(7);
  raiz = publica_de_semilla(semilla);
  id = EstadoRed::nuevo(raiz).id_red();
  proto::Red r;
  r.id_red.assign(id.begin(), id.end());
  r.version = 1;
  r.nombre = "banco";
  r.dominio = "banco.internal";
  r.ipv4_red = 0x0a000000;  // 10.0.0.0/16
  r.ipv4_prefijo = 16;
  documento = firmar_declaracion(TipoDeclaracion::documento, r.a_bytes(), semilla);
  for (int i = 0; i < cuantos; ++i) {
    std::array<std::uint8_t, 32> s{};
    s.fill(3);
    // The index fills two bytes, so keys stay distinct up to 65536 members; 300 gives 44 and 1.
    s[0] = static_cast<std::uint8_t>(i);
    s[1] = static_cast<std::uint8_t>(i >> 8);
    const auto equipo = publica_de_semilla(s);
    proto::Miembro m;
    m.id_red.assign(id.begin(), id.end());
    m.equipo.assign(equipo.begin(), equipo.end());
    m.nombre = "equipo-" + std::to_string(i % 9000);
    m.ipv4 = 0x0a000000 + 1 + static_cast<std::uint32_t>(i % 9500);
    m.etiquetas = {1, static_cast<std::uint32_t>(2 + i % 5)};
    m.emitido = T - 1000;
    m.caduca = T + 86400 * 30;
    m.serie = static_cast<std::uint64_t>(i + 1);
    miembros.push_back(firmar_declaracion(TipoDeclaracion::miembro, m.a_bytes(), semilla));
  }
}

EstadoRed RedDeBanco::con_documento() const {
  auto e = EstadoRed::nuevo(raiz);
  (void)e.aplicar_declaracion(documento, T);
  return e;
}

EstadoRed RedDeBanco::con_miembros(std::size_t sin) const {
  auto e = con_documento();
  // `sin` must not exceed the number of members, or the end iterator would fall before the
  // beginning.
  e.aplicar_lote({miembros.begin(), miembros.end() - static_cast<std::ptrdiff_t>(sin)}, T);
  return e;
}

}  // namespace tavro::bancos
