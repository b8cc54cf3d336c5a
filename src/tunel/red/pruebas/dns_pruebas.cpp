// El códec DNS: lo que se codifica se vuelve a leer igual, y lo mal formado
// se rechaza sin leer fuera del mensaje (punteros hacia delante, bucles,
// recuentos imposibles, nombres y etiquetas de más).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tunel/red/dns.hpp"

namespace tavro::red::dns {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the 12 bytes of the header, each field with its high byte first. The counts are written
// as given, without looking at what follows, which lets the tests declare records that are not
// there.
Bytes cabecera(std::uint16_t id, std::uint16_t banderas, std::uint16_t qd, std::uint16_t an = 0,
               std::uint16_t ns = 0, std::uint16_t ar = 0) {
  Bytes b;
  for (std::uint16_t v : {id, banderas, qd, an, ns, ar}) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
  }
  return b;
}

// Writes each label after its length and closes with the zero byte. An empty list leaves just that
// zero, the root name.
void nombre(Bytes& b, std::initializer_list<std::string> etiquetas) {
  for (const auto& e : etiquetas) {
    b.push_back(static_cast<std::uint8_t>(e.size()));
    b.insert(b.end(), e.begin(), e.end());
  }
  b.push_back(0);
}

void u16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

TEST(CodecDns, UnaPreguntaConOptYRegistrosVaYVuelve) {
  Mensaje m;
  m.id = 0xBEEF;
  m.banderas = QR | AA | RD;
  m.preguntas.push_back({*nombre_de_texto("PC.casa.internal"), TIPO_AAAA, CLASE_IN});
  Registro r;
  r.nombre = m.preguntas[0].nombre;
  r.tipo = TIPO_AAAA;
  r.clase = CLASE_IN;
  r.ttl = 60;
  r.datos.assign(16, 0xfd);
  m.respuestas.push_back(r);
  m.edns = Edns{1232, 0, 0, 0, {}};
  // BADVERS is 16 and does not fit in the four bits of the header: those keep 0, and the 1 goes in
  // the EDNS part set just above.
  m.poner_rcode(BADVERS);
  auto b = codificar(m);
  ASSERT_TRUE(b.ok());
  auto d = decodificar(*b);
  ASSERT_TRUE(d.ok()) << d.error().texto();
  EXPECT_EQ(*d, m);
  EXPECT_EQ(d->rcode(), BADVERS);
  EXPECT_EQ(d->edns->rcode_alto, 1);  // 16 = 1 << 4
  EXPECT_EQ(texto(d->preguntas[0].nombre), "PC.casa.internal") << "la caja se conserva";
}

TEST(CodecDns, LosPunterosDeCompresionSeSiguenHaciaAtras) {
  // Pregunta "a.casa.internal" y un registro cuyo nombre es un puntero a ella.
  Bytes b = cabecera(1, QR, 1, 1);
  nombre(b, {"a", "casa", "internal"});
  u16(b, TIPO_A);
  u16(b, CLASE_IN);
  // The two high bits set mark a pointer and the rest is the offset: 12, just after the header,
  // where the name of the question begins.
  b.push_back(0xC0);
  b.push_back(12);
  u16(b, TIPO_A);
  u16(b, CLASE_IN);
  for (int i = 0; i < 4; ++i) b.push_back(0);
  u16(b, 4);
  for (std::uint8_t x : {10, 8, 0, 1}) b.push_back(x);
  auto d = decodificar(b);
  ASSERT_TRUE(d.ok()) << d.error().texto();
  ASSERT_EQ(d->respuestas.size(), 1u);
  EXPECT_EQ(texto(d->respuestas[0].nombre), "a.casa.internal");
  EXPECT_EQ(d->respuestas[0].datos, (Bytes{10, 8, 0, 1}));
}

TEST(CodecDns, LoMalFormadoSeRechaza) {
  struct Caso {
    const char* que;
    Bytes datos;
  };
  std::vector<Caso> casos;
  casos.push_back({"cabecera corta", Bytes{0, 1, 0, 0, 0}});
  {
    Bytes b = cabecera(1, 0, 2);  // dice dos preguntas y trae una
    nombre(b, {"a"});
    u16(b, TIPO_A);
    u16(b, CLASE_IN);
    casos.push_back({"recuento imposible", b});
  }
  {
    Bytes b = cabecera(1, 0, 1);
    // The header takes bytes 0 to 11, so this pointer is itself at 12, and following it would lead
    // back here without end.
    b.push_back(0xC0);
    b.push_back(12);  // se apunta a sí mismo
    u16(b, TIPO_A);
    u16(b, CLASE_IN);
    casos.push_back({"puntero a sí mismo", b});
  }
  {
    Bytes b = cabecera(1, 0, 1);
    b.push_back(0xC0);
    b.push_back(40);  // hacia delante
    u16(b, TIPO_A);
    u16(b, CLASE_IN);
    // The message is now 12 + 2 + 4 + 30 = 48 bytes long, so offset 40 falls inside it and holds a
    // zero, which would read as an empty name. The case can thus only be rejected for the
    // direction of the pointer, not for reading past the end.
    for (int i = 0; i < 30; ++i) b.push_back(0);
    casos.push_back({"puntero hacia delante", b});
  }
  {
    Bytes b = cabecera(1, 0, 1);
    b.push_back(10);  // etiqueta de 10 que no cabe
    b.push_back('a');
    casos.push_back({"etiqueta cortada", b});
  }
  {
    Bytes b = cabecera(1, 0, 1);
    // Its two high bits are 01, which is neither a plain length (00) nor a pointer (11).
    b.push_back(0x40);  // tipo de etiqueta extendido
    u16(b, TIPO_A);
    u16(b, CLASE_IN);
    casos.push_back({"etiqueta de tipo desconocido", b});
  }
  {
    Bytes b = cabecera(1, 0, 1);
    for (int i = 0; i < 5; ++i) nombre(b, {});  // relleno
    b.resize(12);
    std::string e(63, 'x');
    // Each label is valid on its own, but four of them take 4 * 64 = 256 bytes and the final zero
    // makes 257.
    for (int i = 0; i < 4; ++i) {
      b.push_back(63);
      b.insert(b.end(), e.begin(), e.end());
    }
    b.push_back(0);
    u16(b, TIPO_A);
    u16(b, CLASE_IN);
    casos.push_back({"nombre de más de 255 bytes", b});
  }
  {
    // The header does declare two additional records, so the counts match and the fault lies in
    // OPT being repeated.
    Bytes b = cabecera(1, 0, 1, 0, 0, 2);
    nombre(b, {"a"});
    u16(b, TIPO_A);
    u16(b, CLASE_IN);
    for (int k = 0; k < 2; ++k) {
      b.push_back(0);
      u16(b, TIPO_OPT);
      // In an OPT record the class field carries the UDP payload size, here 1232.
      u16(b, 1232);
      for (int i = 0; i < 4; ++i) b.push_back(0);
      u16(b, 0);
    }
    casos.push_back({"dos OPT", b});
  }
  {
    Bytes b = cabecera(1, 0, 0, 1);
    nombre(b, {"a"});
    u16(b, TIPO_A);
    u16(b, CLASE_IN);
    for (int i = 0; i < 4; ++i) b.push_back(0);
    u16(b, 100);  // 100 bytes de datos que no están
    b.push_back(1);
    casos.push_back({"datos de registro cortados", b});
  }
  for (const auto& c : casos) EXPECT_FALSE(decodificar(c.datos).ok()) << c.que;
}

// Un primer registro guarda en sus datos una cadena de `saltos` punteros, cada
// uno al anterior; el nombre del segundo registro apunta al último.
Bytes cadena_de_punteros(int saltos) {
  Bytes r = cabecera(1, QR, 0, 2);
  r.push_back(0);
  u16(r, TIPO_A);
  u16(r, CLASE_IN);
  for (int i = 0; i < 4; ++i) r.push_back(0);
  // The data are one zero byte and two bytes for each pointer: 30 jumps give 61.
  u16(r, static_cast<std::uint16_t>(1 + 2 * saltos));
  // This is offset 23: 12 of header, 1 of name, 2 of type, 2 of class, 4 of TTL and 2 of length.
  // The zero placed here is the empty name where the chain ends.
  const std::size_t o = r.size();
  r.push_back(0);
  for (int i = 0; i < saltos; ++i) {
    // Pointer i sits at o + 1 + 2 * i and aims at the one before it. The first, at 24, goes to the
    // zero at 23; the second, at 26, goes to 24; the third, at 28, goes to 26. All of them point
    // backwards, so only their number can get the message rejected.
    const std::size_t anterior = i == 0 ? o : o + 1 + 2 * static_cast<std::size_t>(i - 1);
    r.push_back(static_cast<std::uint8_t>(0xC0 | (anterior >> 8)));
    r.push_back(static_cast<std::uint8_t>(anterior));
  }
  // Needs at least one jump. With 30 it is 23 + 1 + 58 = 82, the position of the last pointer.
  const std::size_t ultimo = o + 1 + 2 * static_cast<std::size_t>(saltos - 1);
  r.push_back(static_cast<std::uint8_t>(0xC0 | (ultimo >> 8)));
  r.push_back(static_cast<std::uint8_t>(ultimo));
  u16(r, TIPO_A);
  u16(r, CLASE_IN);
  for (int i = 0; i < 4; ++i) r.push_back(0);
  u16(r, 0);
  return r;
}

TEST(CodecDns, UnaCadenaLargaDePunterosSeCorta) {
  // 30 saltos (más el del nombre) caben en el tope de 32; 40 no.
  auto corta = decodificar(cadena_de_punteros(30));
  ASSERT_TRUE(corta.ok()) << corta.error().texto();
  // The chain ends at the zero byte, so the name resolves to the root, with no labels.
  EXPECT_TRUE(corta->respuestas[1].nombre.etiquetas.empty());
  EXPECT_FALSE(decodificar(cadena_de_punteros(40)).ok());
}

TEST(CodecDns, NombresValidos) {
  struct Caso {
    std::string texto;
    bool valido;
  };
  const std::string e63(63, 'a'), e64(64, 'a');
  const std::vector<Caso> casos{
      {"pc.casa.internal", true}, {"PC-1.Casa.internal", true}, {e63 + ".internal", true},
      {e64 + ".internal", false}, {"a..internal", false},      {".internal", false},
      {"internal.", false},       {"-pc.internal", false},     {"pc-.internal", false},
      {"p_c.internal", false},    {"pc .internal", false},     {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(nombre_de_texto(c.texto).has_value(), c.valido) << c.texto;
  // 255 bytes en el cable: 4 etiquetas de 63 (256 bytes) ya no caben.
  EXPECT_FALSE(nombre_de_texto(e63 + "." + e63 + "." + e63 + "." + e63).has_value());
  // Three labels of 63 take 3 * 64 = 192 bytes, the one of 61 takes 62 and the final zero 1:
  // exactly 255.
  EXPECT_TRUE(nombre_de_texto(e63 + "." + e63 + "." + e63 + "." + std::string(61, 'a')).has_value());
}

TEST(CodecDns, ComparacionSinCajaYPertenenciaAlDominio) {
  const auto dominio = *nombre_de_texto("casa.internal");
  EXPECT_TRUE(dentro_de(*nombre_de_texto("PC.CASA.Internal"), dominio));
  EXPECT_TRUE(dentro_de(*nombre_de_texto("casa.internal"), dominio));
  // As text it does end in "casa.internal", but whole labels are compared, and "otracasa" is not
  // "casa".
  EXPECT_FALSE(dentro_de(*nombre_de_texto("otracasa.internal"), dominio));
  EXPECT_FALSE(dentro_de(*nombre_de_texto("internal"), dominio));
  EXPECT_TRUE(iguales(*nombre_de_texto("CASA.internal"), dominio));
}

TEST(CodecDns, NoSeCodificaUnaEtiquetaVaciaNiDemasiadoLarga) {
  Mensaje m;
  // Nombre is built by hand because nombre_de_texto would already refuse these labels, and here it
  // is codificar that must do so. An empty label would be written as a zero length, which ends a
  // name.
  m.preguntas.push_back({Nombre{{"a", ""}}, TIPO_A, CLASE_IN});
  EXPECT_FALSE(codificar(m).ok());
  m.preguntas[0].nombre = Nombre{{std::string(64, 'a')}};
  EXPECT_FALSE(codificar(m).ok());
}

}  // namespace
}  // namespace tavro::red::dns
