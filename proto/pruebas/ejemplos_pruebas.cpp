// Cada ejemplo de bytes del protocolo, en una sola tabla: se codifica a esos
// bytes exactos y esos bytes se decodifican en el mismo mensaje.
#include <gtest/gtest.h>

#include "ayuda.hpp"
#include "proto/mensajes.hpp"

namespace proto {
namespace {

using prueba::ejemplo;
using prueba::hex;
using prueba::lectura;
using prueba::operator+;
using prueba::repetir;
using prueba::texto;

// Builds a message inside an expression: it starts from the default values, lets f change them and
// returns the result. M has to be named by the caller, since no argument reveals it, while F is
// deduced. The table lambdas take auto&, so m has a dependent type there and poner needs the
// template keyword before its explicit tag.
template <class M, class F>
M con(F&& f) {
  M m{};
  f(m);
  return m;
}

// A tag is the field number times 8 plus the wire type: 10 is field 2 as a varint, 2a is field 5
// with a length. From field 16 on it takes two bytes: 90 01 is 16 + 128 = 144, which is field 18,
// and e2 01 is 98 + 128 = 226, field 28 with a length. A negative int32 is extended to 64 bits
// before it is written, so -1 takes nine ff bytes for 63 bits and a final 01 for the last one.
TEST(Ejemplos, TablaDeBytes) {
  // The length of 32 bytes appears as 20 in the expected hex, as in 0a 20 followed by these bytes.
  const Bytes raiz = repetir(0x11, 32);
  // A different filler from raiz, so that the two can't be taken for one another in a failure.
  const Bytes id = repetir(0x22, 32);
  const Red red_sin_rango{.id_red = {}, .version = 1, .nombre = "casa", .dominio = {}, .ipv4_red = 0, .ipv4_prefijo = 0};
  Politica con_ajustes_vacios;
  // Presence is recorded apart from content, so an empty ajustes is still written as 2a 00.
  // Decoding must bring back a present, empty submessage, or the comparison with this value fails.
  con_ajustes_vacios.ajustes.emplace();
  // origen stays unset here and adds no bytes. The row that sets it to an empty message expects 1a
  // 00, so the two states remain distinct on the wire.
  Estado de_red_nueva;
  de_red_nueva.raiz = raiz;

  // Lists of numbers are written packed: 2a 03 00 ac 02 holds 0 and 300, as ac 02 is 44 + 2 * 128.
  // On reading, packed and loose items may mix and keep their order, so 28 07, 2a 02 01 02, 28 03
  // gives 7, 1, 2, 3. A repeated scalar keeps the last value, while a repeated submessage merges
  // field by field. Unknown fields are skipped by wire type, including nested groups: 5b opens
  // field 11, 63 and 64 open and close field 12 inside it, 5c closes field 11, and 10 07 is then
  // read as the version.
  prueba::comprobar({
      // Convenciones.
      ejemplo("mensaje todo a cero", Politica{}, {}),
      ejemplo("selector sin lado", Selector{}, {}),
      ejemplo("selector etiqueta 0", con<Selector>([](auto& m) { m.lado.template poner<TipoLado::Etiqueta>(0u); }), hex("10 00")),
      ejemplo("selector todos", con<Selector>([](auto& m) { m.lado.template poner<TipoLado::Todos>(); }), hex("0a 00")),
      ejemplo("selector equipo", con<Selector>([&](auto& m) { m.lado.template poner<TipoLado::Equipo>(id); }), hex("1a 20") + id),
      ejemplo("mensaje anidado presente y vacío", con_ajustes_vacios, hex("2a 00")),
      ejemplo("lista empaquetada vacía", Miembro{}, {}),
      ejemplo("lista empaquetada con ceros", con<Miembro>([](auto& m) { m.etiquetas = {0, 300}; }), hex("2a 03 00 ac 02")),
      lectura("lista sin empaquetar", hex("28 00 28 ac 02"), con<Miembro>([](auto& m) { m.etiquetas = {0, 300}; })),
      lectura("lista mezclada", hex("28 07 2a 02 01 02 28 03"), con<Miembro>([](auto& m) { m.etiquetas = {7, 1, 2, 3}; })),
      ejemplo("ipv4 192.168.0.10", con<Miembro>([](auto& m) { m.ipv4 = 0xC0A8000A; }), hex("25 0a 00 a8 c0")),
      ejemplo("int32 negativo en 10 bytes", con<ErrorTavro>([](auto& m) { m.codigo = -1; }), hex("08 ff ff ff ff ff ff ff ff ff 01")),
      // Los enums con nombre van como su número, abiertos: uno sin nombre se lee y se escribe igual.
      ejemplo("evento rechazada por relay", con<Evento>([](auto& m) { m.tipo = TipoEvento::DeclaracionRechazada; m.camino = Camino::Relay; }),
              hex("08 06 18 02")),
      ejemplo("evento de un tipo sin nombre", con<Evento>([](auto& m) { m.tipo = static_cast<TipoEvento>(42); }), hex("08 2a")),
      ejemplo("evento de tipo negativo", con<Evento>([](auto& m) { m.tipo = static_cast<TipoEvento>(-1); }),
              hex("08 ff ff ff ff ff ff ff ff ff 01")),
      ejemplo("evento sin tipo ni camino", Evento{}, {}),
      ejemplo("rol administrador principal", con<RespuestaApi>([](auto& m) { m.rol = RolDeEquipo::AdminPrincipal; }), hex("50 02")),
      lectura("campo repetido: gana el último", hex("10 01 10 02"), con<Red>([](auto& m) { m.version = 2; })),
      lectura("mensaje repetido: se funden", hex("2a 02 10 01 2a 02 38 03"),
              con<Politica>([](auto& m) { m.ajustes.emplace(); m.ajustes->descubrimiento = ModoDescubrimiento::Si; m.ajustes->relay_modo = ModoRelayRed::Propios; })),
      lectura("campos fuera del esquema de todo tipo", hex("38 05 41 01 02 03 04 05 06 07 08 4a 01 ff 55 01 02 03 04 5b 08 01 63 64 5c 10 07"),
              con<Red>([](auto& m) { m.version = 7; })),
      lectura("contenido de un campo saltado sin validar", hex("3a 02 c3 28"), Red{}),
      lectura("enum fuera de su lista", hex("10 63"), con<Ajustes>([](auto& m) { m.descubrimiento = static_cast<ModoDescubrimiento>(99); })),
      lectura("bytes no UTF-8 en un campo de bytes", hex("12 02 c3 28"), con<Firmado>([](auto& m) { m.cuerpo = {0xc3, 0x28}; })),
      // Documentos firmados.
      ejemplo("red sin rango ipv4", red_sin_rango, hex("10 01 1a 04") + texto("casa")),
      ejemplo("red 10.8.0.0/16", con<Red>([&](auto& m) { m = red_sin_rango; m.ipv4_red = 0x0A080000; m.ipv4_prefijo = 16; }),
              hex("10 01 1a 04") + texto("casa") + hex("2d 00 00 08 0a 30 10")),
      ejemplo("servicio tcp sin rangos", con<Servicio>([](auto& m) { m.tipo.template poner<TipoServicio::Tcp>(); }), hex("1a 00")),
      ejemplo("servicio udp con rango", con<Servicio>([](auto& m) { m.tipo.template poner<TipoServicio::Udp>().rangos.push_back({53, 53}); }),
              hex("22 06 0a 04 08 35 10 35")),
      ejemplo("servicio icmp", con<Servicio>([](auto& m) { m.tipo.template poner<TipoServicio::Icmp>(); }), hex("12 00")),
      ejemplo("admin sin acciones", con<Admin>([](auto& m) { m.serie = 3; }), hex("38 03")),
      ejemplo("admin con acciones", con<Admin>([](auto& m) { m.serie = 3; m.acciones = {1, 3}; }), hex("38 03 4a 02 01 03")),
      lectura("admin con la etiqueta 8 saltada", hex("40 01 38 03"), con<Admin>([](auto& m) { m.serie = 3; })),
      ejemplo("estado sin origen de una red nueva", de_red_nueva, hex("0a 20") + raiz),
      ejemplo("estado con origen vacío", con<Estado>([](auto& m) { m.origen.emplace(); }), hex("1a 00")),
      ejemplo("politica sin ajustes", Politica{}, {}),
      ejemplo("regla de selectores vacíos", con<Regla>([](auto& m) { m.desde.emplace(); m.hacia.emplace(); m.servicio.emplace(); }),
              hex("22 00 2a 00 32 00")),
      // Enlaces y unión.
      ejemplo("mensaje PideInfo 0", con<Mensaje>([](auto& m) { m.mensaje.template poner<TipoMensaje::PideInfo>(0u); }), hex("20 00")),
      ejemplo("mensaje Lote vacío", con<Mensaje>([](auto& m) { m.mensaje.template poner<TipoMensaje::Lote>(); }), hex("2a 00")),
      ejemplo("mensaje PideDeclaraciones vacío", con<Mensaje>([](auto& m) { m.mensaje.template poner<TipoMensaje::PideDeclaraciones>(); }),
              hex("3a 00")),
      ejemplo("mensaje Firmado", con<Mensaje>([](auto& m) { m.mensaje.template poner<TipoMensaje::Firmado>().tipo = 7; }), hex("5a 02 08 07")),
      lectura("mensaje con solo las etiquetas 1 y 3", hex("08 01 1a 00"), Mensaje{}),
      lectura("mensaje Lote y luego Info: gana Info", hex("2a 00 12 02 10 05"),
              con<Mensaje>([](auto& m) { m.mensaje.template poner<TipoMensaje::Info>().politica = 5; })),
      lectura("dos Lote se funden", hex("2a 04 0a 02 08 01 2a 04 0a 02 08 02"), con<Mensaje>([](auto& m) {
                // Two occurrences of the same message variant merge, so the second Lote adds its
                // declaration to the first. A different variant replaces what was there, as in the
                // row where Info follows Lote, and a repeated scalar variant such as PideInfo
                // takes the last value. poner returns a reference to the stored value, which is
                // filled in place here.
                auto& l = m.mensaje.template poner<TipoMensaje::Lote>();
                // The order follows the bytes: 08 01 in the first Lote gives tipo 1, and 08 02 in
                // the second gives tipo 2.
                l.declaraciones = {Firmado{.tipo = 1, .cuerpo = {}, .firmante = {}, .firma = {}},
                                   Firmado{.tipo = 2, .cuerpo = {}, .firmante = {}, .firma = {}}};
              })),
      lectura("PideInfo repetido: gana el último", hex("20 01 20 02"),
              con<Mensaje>([](auto& m) { m.mensaje.template poner<TipoMensaje::PideInfo>(2u); })),
      ejemplo("saludo sin cadena", con<Saludo>([&](auto& m) { m.raiz = raiz; }), hex("0a 20") + raiz),
      ejemplo("solicitud para aprobar", con<Solicitud>([](auto& m) { m.nombre = "pc"; }), hex("12 02") + texto("pc")),
      ejemplo("respuesta que rechaza", con<Respuesta>([](auto& m) { m.motivo = "no"; }), hex("12 02") + texto("no")),
      ejemplo("respuesta que acepta", con<Respuesta>([](auto& m) { m.aceptada = true; m.estado.emplace(); }), hex("08 01 1a 00")),
      ejemplo("nodo hoja vacía", con<Nodo>([](auto& m) { m.tipo.template poner<TipoNodo::Hoja>(); }), hex("0a 00")),
      ejemplo("nodo interno vacío", con<Nodo>([](auto& m) { m.tipo.template poner<TipoNodo::Interno>(); }), hex("12 00")),
      ejemplo("nodos con una hoja vacía y un nodo sin tipo", con<Nodos>([](auto& m) {
                // An element with no content still counts: it is written as 0a 00, so a list of
                // two comes back as two. The first element takes 0a 02 0a 00, where the inner 0a
                // 00 is its empty leaf.
                m.nodos.resize(2);
                // Only the first element gets a variant. The second keeps the default, Ninguno,
                // which writes nothing inside its length of zero.
                m.nodos[0].tipo.template poner<TipoNodo::Hoja>();
              }), hex("0a 02 0a 00 0a 00")),
      // Canal interno.
      ejemplo("orden PideSituacion 0", con<Orden>([](auto& m) { m.orden.template poner<TipoOrden::PideSituacion>(0u); }), hex("18 00")),
      ejemplo("orden Recursos vacío", con<Orden>([](auto& m) { m.orden.template poner<TipoOrden::Recursos>(); }), hex("2a 00")),
      ejemplo("aviso Valor true", con<Aviso>([](auto& m) { m.aviso.template poner<TipoAviso::Valor>(true); }), hex("28 01")),
      ejemplo("aviso Valor false", con<Aviso>([](auto& m) { m.aviso.template poner<TipoAviso::Valor>(false); }), hex("28 00")),
      ejemplo("aviso Fallido de 3 bytes", con<Aviso>([](auto& m) { m.aviso.template poner<TipoAviso::Fallido>(Bytes{1, 2, 3}); }),
              hex("1a 03 01 02 03")),
      ejemplo("pong con éxito", con<Pong>([](auto& m) { m.id = 4; m.rtt_us = 100; }), hex("08 04 18 64")),
      ejemplo("pong con error vacío", con<Pong>([](auto& m) { m.error = ""; }), hex("12 00")),
      ejemplo("inicio invitar vacío", con<Inicio>([](auto& m) { m.rol.template poner<TipoRol::Invitar>(); }), hex("22 00")),
      ejemplo("inicio con config vacía y llave", con<Inicio>([](auto& m) { m.config.emplace(); m.llave = {9, 9}; }), hex("0a 00 12 02 09 09")),
      // API local y salida del panel.
      ejemplo("petición de estado", con<PeticionApi>([](auto& m) { m.peticion.template poner<TipoPeticion::Estado>(true); }), hex("08 01")),
      ejemplo("petición de estado false", con<PeticionApi>([](auto& m) { m.peticion.template poner<TipoPeticion::Estado>(false); }),
              hex("08 00")),
      ejemplo("petición de recarga", con<PeticionApi>([](auto& m) { m.peticion.template poner<TipoPeticion::Recargar>(true); }),
              hex("18 01")),
      ejemplo("petición de ping", con<PeticionApi>([&](auto& m) { m.peticion.template poner<TipoPeticion::Ping>(id); }), hex("12 20") + id),
      lectura("petición con la etiqueta 4 saltada", hex("20 01"), PeticionApi{}),
      ejemplo("respuesta con solo un error", con<RespuestaApi>([](auto& m) { m.error = "sin respuesta"; }),
              hex("0a 0d") + texto("sin respuesta")),
      ejemplo("respuesta con error vacío", con<RespuestaApi>([](auto& m) { m.error = ""; }), hex("0a 00")),
      lectura("respuesta con la etiqueta 12 saltada", hex("62 01 00 22 01") + texto("r"), con<RespuestaApi>([](auto& m) { m.red = "r"; })),
      ejemplo("sin_latido", con<RespuestaApi>([](auto& m) { m.sin_latido = true; }), hex("90 01 01")),
      ejemplo("recursos", con<RespuestaApi>([](auto& m) { m.recursos.emplace_back(); }), hex("e2 01 00")),
      ejemplo("equipo con ipv4 en texto", con<EquipoApi>([](auto& m) { m.ipv4 = "10.0.0.1"; }), hex("22 08") + texto("10.0.0.1")),
      ejemplo("salida Terminada 0", con<SalidaPanel>([](auto& m) { m.salida.template poner<TipoSalida::Terminada>(0); }), hex("20 00")),
      ejemplo("salida Redes vacía", con<SalidaPanel>([](auto& m) { m.salida.template poner<TipoSalida::Redes>(); }), hex("2a 00")),
      ejemplo("salida Codigo vacío", con<SalidaPanel>([](auto& m) { m.salida.template poner<TipoSalida::Codigo>(); }), hex("0a 00")),
      ejemplo("salida Huella", con<SalidaPanel>([](auto& m) { m.salida.template poner<TipoSalida::Huella>("a b"); }), hex("4a 03") + texto("a b")),
      lectura("salida con la etiqueta 12 saltada", hex("60 01"), SalidaPanel{}),
  });
}

// Los números de cable de los códigos con nombre: no cambian nunca.
TEST(Ejemplos, NumerosDeLosCodigosConNombre) {
  // The numbers are written out by hand, so that reordering the enum or inserting a value in the
  // middle fails here. The byte table above would notice only the few codes that it uses.
  const std::pair<TipoEvento, std::int32_t> eventos[] = {
      {TipoEvento::Ninguno, 0},     {TipoEvento::Conectado, 1},         {TipoEvento::CambioDeCamino, 2},
      {TipoEvento::VersionPropiaBaja, 3}, {TipoEvento::VersionBaja, 4}, {TipoEvento::VersionCortada, 5},
      {TipoEvento::DeclaracionRechazada, 6}, {TipoEvento::Perdidos, 7}, {TipoEvento::SinLatido, 8},
      {TipoEvento::VuelveLatido, 9},
  };
  // The comparison goes through int32, the form in which the codes travel. Numbers with no name,
  // such as 42 or -1, also survive a round trip, as the table shows.
  for (const auto& [e, n] : eventos) EXPECT_EQ(static_cast<std::int32_t>(e), n);
  EXPECT_EQ(static_cast<std::int32_t>(Camino::Ninguno), 0);
  EXPECT_EQ(static_cast<std::int32_t>(Camino::Directo), 1);
  EXPECT_EQ(static_cast<std::int32_t>(Camino::Relay), 2);
  EXPECT_EQ(static_cast<std::int32_t>(RolDeEquipo::Miembro), 0);
  EXPECT_EQ(static_cast<std::int32_t>(RolDeEquipo::AdminDelegado), 1);
  EXPECT_EQ(static_cast<std::int32_t>(RolDeEquipo::AdminPrincipal), 2);
}

// A frame is a four-byte length, highest byte first, followed by the encoded message. A message
// with no bytes still gives a complete frame, made up of the zero length alone.
TEST(Ejemplos, TramaDeUnMensajeVacio) {
  EXPECT_EQ(codificar_trama(Politica{}), hex("00 00 00 00"));
  Aviso valor;
  // The variant makes the boolean explicit, so even false would be written, as 28 00. With true
  // the body is 28 01, two bytes long, hence the prefix 00 00 00 02. This length is big-endian,
  // unlike the fixed32 addresses inside the messages.
  valor.aviso.poner<TipoAviso::Valor>(true);
  EXPECT_EQ(codificar_trama(valor), hex("00 00 00 02 28 01"));
}

}  // namespace
}  // namespace proto
