// Los textos de error de la decodificación, con su cadena de contexto.
#include <gtest/gtest.h>

#include <functional>

#include "ayuda.hpp"
#include "proto/mensajes.hpp"
#include "tavro/textos_fijos.hpp"

namespace proto {
namespace {

using prueba::hex;
using prueba::operator+;

// El texto del error al decodificar `datos` como `M`.
template <class M>
std::function<std::string(const Bytes&)> como() {
  // The lambda hides `M`: decoders of different message types share one signature, so a single
  // table can mix them. When decoding succeeds there is no error to read, hence the fixed text,
  // which matches no expected string and makes an input accepted by mistake show up as a plain
  // mismatch.
  return [](const Bytes& datos) -> std::string {
    auto r = M::decodificar(datos);
    if (r.ok()) return "(decodificó)";
    return r.error().texto();
  };
}

// 0x7b is 15·8+3, the key that opens group 15, and 0x7c is 15·8+4, the key that closes it. With
// niveles = 2 the result is 7b 7b 7c 7c, so the length in bytes is twice the depth.
Bytes grupos(int niveles) {
  // Un campo desconocido (15) de tipo grupo, anidado `niveles` veces.
  return prueba::repetir(0x7b, niveles) + prueba::repetir(0x7c, niveles);
}

TEST(Errores, TextosConSuContexto) {
  struct Caso {
    const char* nombre;
    std::function<std::string(const Bytes&)> decodificar;
    Bytes datos;
    std::string esperado;
  };
  const std::string p = "failed to decode Protobuf message: ";
  // Context runs from the innermost field outwards. In the first row 1a opens field 3 with 7
  // bytes, 22 opens field 4 with 5, and 15 is field 2 with wire type 5 where a varint was due. A
  // fault in a key itself, such as 0e (wire type 6), names no field of its own, but keeps that of
  // the enclosing message. In the row with groups inside a message, ca 01 is the length 74+128 =
  // 202, that is 2·101 bytes. The key 80 80 80 80 10 is 16·2^28 = 2^32, one past 32 bits.
  const Caso casos[] = {
      {"tipo de cable equivocado dentro de Politica, Regla, Selector", como<Politica>(),
       hex("1a 07 22 05 15 02 00 00 00"),
       p + "Selector.lado: Regla.desde: Politica.reglas: invalid wire type: ThirtyTwoBit (expected Varint)"},
      {"anidado que se pasa de su largo", como<Politica>(), hex("1a 02 22 04 0a 00 0a 00"),
       p + "Politica.reglas: delimited length exceeded"},
      {"anidado dentro de un opcional que se pasa", como<Politica>(), hex("2a 02 1a 02 08 01"),
       p + "Politica.ajustes: delimited length exceeded"},
      {"empaquetada que se pasa de su largo", como<Miembro>(), hex("2a 01 80 01"),
       p + "Miembro.etiquetas: delimited length exceeded"},
      {"grupos anidados 101 veces", como<Red>(), grupos(101), p + "recursion limit reached"},
      {"grupos anidados 101 veces dentro de un mensaje", como<Politica>(), hex("2a ca 01") + grupos(101),
       p + "Politica.ajustes: recursion limit reached"},
      {"décimo byte de varint mayor que 1", como<Red>(), hex("10 ff ff ff ff ff ff ff ff ff 02"),
       p + "Red.version: invalid varint"},
      {"varint de 11 bytes", como<Red>(), hex("10 ff ff ff ff ff ff ff ff ff 81 01"), p + "Red.version: invalid varint"},
      {"varint truncado", como<Red>(), hex("10 80"), p + "Red.version: invalid varint"},
      {"UTF-8 inválido", como<Red>(), hex("1a 02 c3 28"), p + "Red.nombre: invalid string value: data is not UTF-8 encoded"},
      {"UTF-8 con sustituto", como<Red>(), hex("1a 03 ed a0 80"),
       p + "Red.nombre: invalid string value: data is not UTF-8 encoded"},
      {"UTF-8 demasiado largo", como<Red>(), hex("1a 02 c0 af"),
       p + "Red.nombre: invalid string value: data is not UTF-8 encoded"},
      {"UTF-8 en una cadena opcional", como<Pong>(), hex("12 01 ff"),
       p + "Pong.error: invalid string value: data is not UTF-8 encoded"},
      {"UTF-8 inválido en una lista de cadenas", como<Ajustes>(), hex("0a 01 80"),
       p + "Ajustes.relays: invalid string value: data is not UTF-8 encoded"},
      {"clave mayor que 32 bits", como<Red>(), hex("80 80 80 80 10"), p + "invalid key value: 4294967296"},
      {"tipo de cable 6", como<Red>(), hex("0e"), p + "invalid wire type value: 6"},
      {"tipo de cable 7 en un anidado", como<Politica>(), hex("2a 01 0f"), p + "Politica.ajustes: invalid wire type value: 7"},
      {"etiqueta 0", como<Red>(), hex("02 00"), p + "invalid tag value: 0"},
      {"bytes que se pasan del final", como<Red>(), hex("0a 05 01"), p + "Red.id_red: buffer underflow"},
      {"fixed32 truncado", como<Red>(), hex("2d 01 02"), p + "Red.ipv4_red: buffer underflow"},
      {"campo desconocido de 64 bits truncado", como<Red>(), hex("39 01"), p + "buffer underflow"},
      {"fin de grupo suelto", como<Red>(), hex("7c"), p + "unexpected end group tag"},
      {"fin de grupo de otra etiqueta", como<Red>(), hex("7b 6c"), p + "unexpected end group tag"},
      {"grupo sin fin", como<Red>(), hex("7b"), p + "invalid varint"},
      {"cadena como varint", como<Red>(), hex("18 01"), p + "Red.nombre: invalid wire type: Varint (expected LengthDelimited)"},
      {"lista empaquetada en 32 bits", como<Miembro>(), hex("2d 00 00 00 00"),
       p + "Miembro.etiquetas: invalid wire type: ThirtyTwoBit (expected Varint)"},
      {"variante varint como delimitada", como<Mensaje>(), hex("22 00"),
       p + "Mensaje.mensaje: invalid wire type: LengthDelimited (expected Varint)"},
      {"mensaje como grupo", como<Estado>(), hex("13 14"),
       p + "Estado.declaraciones: invalid wire type: StartGroup (expected LengthDelimited)"},
      {"error en una lista de mensajes", como<Estado>(), hex("12 02 08 80"),
       p + "Firmado.tipo: Estado.declaraciones: invalid varint"},
      {"error dentro de un oneof de mensaje", como<Aviso>(), hex("42 04 2a 02 0a 80"),
       p + "Info.version: Pong.info: Aviso.aviso: invalid varint"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // EXPECT lets the loop go on after a mismatch, and the trace names the row that failed.
    EXPECT_EQ(c.decodificar(c.datos), c.esperado);
  }
}

TEST(Errores, CienNivelesDeGruposSeAceptan) {
  // One level less than the 101 that the table rejects. The trailing 10 07 sets field 2 to 7,
  // which shows that skipping the groups leaves the reader exactly at the next key.
  auto r = Red::decodificar(grupos(100) + hex("10 07"));
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(r->version, 7u);
}

TEST(Errores, ElDecimoByteAportaElBit63) {
  // Nine ff bytes give 9·7 = 63 bits and the tenth, 01, adds the last one, which completes
  // UINT64_MAX. A tenth byte of 02 would be bit 64, the case the table rejects.
  auto r = Red::decodificar(hex("10 ff ff ff ff ff ff ff ff ff 01"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->version, UINT64_MAX);
  // uint32 e int32 se quedan con los 32 bits bajos.
  auto v = Version::decodificar(hex("08 ff ff ff ff 1f"));
  ASSERT_TRUE(v.ok());
  // Four ff bytes fill 28 bits and 1f adds five more, so the wire value is 0x1FFFFFFFF; bit 32 is
  // dropped without an error.
  EXPECT_EQ(v->mayor, 0xFFFFFFFFu);
}

TEST(Errores, ContextoYConversionATavroError) {
  const Bytes datos = hex("1a 07 22 05 15 02 00 00 00");
  auto r = Politica::decodificar(datos);
  ASSERT_FALSE(r.ok());
  // The bare cause, without the fixed prefix or the chain of fields that texto() puts before it.
  EXPECT_EQ(r.error().descripcion(), "invalid wire type: ThirtyTwoBit (expected Varint)");
  // Order matters in this comparison: the field that failed comes first and the outermost one
  // last.
  const std::vector<ParContexto> esperado = {{"Selector", "lado"}, {"Regla", "desde"}, {"Politica", "reglas"}};
  EXPECT_EQ(r.error().contexto(), esperado);
  auto envuelto = Politica::decodificar(datos).contexto(tavro::textos::CONTEXTO_ESTADO);
  ASSERT_FALSE(envuelto.ok());
  // The added context goes in front of the whole decoding text, which stays intact after it.
  EXPECT_EQ(envuelto.error().texto(),
            "estado mal codificado: failed to decode Protobuf message: Selector.lado: Regla.desde: "
            "Politica.reglas: invalid wire type: ThirtyTwoBit (expected Varint)");
  // The text does not reveal the category, so it is checked apart.
  EXPECT_TRUE(envuelto.error().tiene_categoria(tavro::Categoria::datos_invalidos));
}

}  // namespace
}  // namespace proto
