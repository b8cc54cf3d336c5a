/*
 * Checks signed-document messages against their exact protobuf bytes through the shared table
 * helper. Each message is built first and then listed with its expected bytes, which must encode,
 * measure and decode consistently. The cases centre on what is present but empty or zero.
 */
#include <gtest/gtest.h>

#include "ayuda.hpp"
#include "proto/documentos.hpp"

namespace proto {
namespace {

using prueba::hex;
using prueba::repetir;
using prueba::operator+;

Selector selector_etiqueta(std::uint32_t id) {
  Selector s;
  // Setting the variant marks it as present even when id is 0, so it is written as 10 00 and not
  // left out.
  s.lado.poner<TipoLado::Etiqueta>(id);
  return s;
}

TEST(Documentos, EjemplosDeBytes) {
  Selector todos;
  todos.lado.poner<TipoLado::Todos>();
  Servicio tcp;
  tcp.tipo.poner<TipoServicio::Tcp>();
  Red sin_rango{.id_red = {}, .version = 1, .nombre = "casa", .dominio = {}, .ipv4_red = 0, .ipv4_prefijo = 0};
  Red con_rango = sin_rango;
  // Sent as a little-endian fixed32, so the bytes after tag 2d are reversed: 00 00 08 0a.
  con_rango.ipv4_red = 0x0A080000;  // 10.8.0.0
  con_rango.ipv4_prefijo = 16;
  Admin sin_acciones;
  sin_acciones.serie = 3;
  Admin con_acciones = sin_acciones;
  con_acciones.acciones = {1, 3};
  Estado nuevo;
  nuevo.raiz = repetir(0x11, 32);
  Politica sin_ajustes;
  Politica ajustes_vacios;
  // emplace makes the submessage present with no content, which costs two bytes, 2a 00, where
  // sin_ajustes costs none.
  ajustes_vacios.ajustes.emplace();
  Miembro con_ipv4;
  con_ipv4.ipv4 = 0xC0A8000A;  // 192.168.0.10

  prueba::comprobar({
      prueba::ejemplo("mensaje vacío", Politica{}, {}),
      prueba::ejemplo("selector sin lado", Selector{}, {}),
      prueba::ejemplo("selector etiqueta 0", selector_etiqueta(0), hex("10 00")),
      prueba::ejemplo("selector todos", todos, hex("0a 00")),
      prueba::ejemplo("servicio tcp sin rangos", tcp, hex("1a 00")),
      prueba::ejemplo("red sin rango ipv4", sin_rango, hex("10 01 1a 04") + Bytes{'c', 'a', 's', 'a'}),
      prueba::ejemplo("red 10.8.0.0/16", con_rango,
                      hex("10 01 1a 04") + Bytes{'c', 'a', 's', 'a'} + hex("2d 00 00 08 0a 30 10")),
      prueba::ejemplo("ipv4 192.168.0.10", con_ipv4, hex("25 0a 00 a8 c0")),
      prueba::ejemplo("admin sin acciones", sin_acciones, hex("38 03")),
      prueba::ejemplo("admin con acciones", con_acciones, hex("38 03 4a 02 01 03")),
      prueba::ejemplo("estado de una red nueva", nuevo, hex("0a 20") + repetir(0x11, 32)),
      prueba::ejemplo("politica sin ajustes", sin_ajustes, {}),
      prueba::ejemplo("politica con ajustes vacíos", ajustes_vacios, hex("2a 00")),
  });
}

}  // namespace
}  // namespace proto
