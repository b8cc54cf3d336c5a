// El formato de los mensajes del vecindario y sus firmas.

#include <gtest/gtest.h>

#include "descubrimiento/anuncio.hpp"
#include "descubrimiento/firma.hpp"
#include "nexo/id.hpp"
#include "tavro/aleatorio.hpp"

namespace nexo::descubrimiento {
namespace {

// A fresh identity for a test: the id is derived from the random seed, so the two belong together
// and two Llave objects act as two different machines.
struct Llave {
  Llave() : semilla(32) {
    tavro::bytes_al_azar(semilla.bytes());
    id = id_de_semilla(semilla.bytes()).valor();
  }
  tavro::Secreto semilla;
  IdEquipo id{};
};

// Everything but the id is fixed, and azar and eco hold different patterns, so a reader that mixed
// them up would be noticed.
Anuncio anuncio_de(const Llave& l, std::size_t n_direcciones = 3) {
  Anuncio a;
  a.tipo = Tipo::respuesta;
  a.id = l.id;
  a.marca_ms = 1'700'000'000'123;
  a.azar.fill(0x5a);
  a.eco.fill(0xa5);
  for (std::size_t i = 0; i < n_direcciones; ++i) {
    if (i % 2 == 0)
      a.direcciones.emplace_back(asio::ip::make_address_v4("10.1.0." + std::to_string(i + 1)), 4000 + i);
    else
      a.direcciones.emplace_back(asio::ip::make_address_v6("fe80::" + std::to_string(i)), 5000 + i);
  }
  return a;
}

TEST(MensajesDelVecindario, UnAnuncioFirmadoSeLeeIgualYSuFirmaVale) {
  Llave l;
  const auto a = anuncio_de(l);
  const auto datos = anuncio_firmado(a, l.semilla.bytes()).valor();
  auto m = leer(datos);
  ASSERT_TRUE(m.ok()) << m.error().texto();
  EXPECT_EQ(m->tipo, Tipo::respuesta);
  EXPECT_EQ(m->anuncio.id, a.id);
  EXPECT_EQ(m->anuncio.marca_ms, a.marca_ms);
  EXPECT_EQ(m->anuncio.azar, a.azar);
  EXPECT_EQ(m->anuncio.eco, a.eco);
  EXPECT_EQ(m->anuncio.direcciones, a.direcciones);
  EXPECT_TRUE(anuncio_autentico(*m));
}

TEST(MensajesDelVecindario, UnaPreguntaSeLeeIgualYNoPasaPorAutentica) {
  Pregunta p;
  p.buscado.fill(7);
  p.azar.fill(9);
  auto m = leer(escribir(p));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->tipo, Tipo::pregunta);
  EXPECT_EQ(m->pregunta.buscado, p.buscado);
  EXPECT_EQ(m->pregunta.azar, p.azar);
  // A question that reads well must still fail here, even if the caller did not look at tipo
  // first.
  EXPECT_FALSE(anuncio_autentico(*m));
}

// Cambiar cualquier byte firmado (id, marca, azar, eco, una dirección, un
// puerto) o la firma deja un anuncio que no es auténtico o que no se lee.
TEST(MensajesDelVecindario, CualquierByteCambiadoRompeElAnuncio) {
  Llave l;
  const auto datos = anuncio_firmado(anuncio_de(l), l.semilla.bytes()).valor();
  for (std::size_t i = 0; i < datos.size(); ++i) {
    auto otro = datos;
    // XOR with 1 changes the byte whatever its value, so no position is tested with an unaltered
    // message.
    otro[i] ^= 0x01;
    auto m = leer(otro);
    EXPECT_TRUE(!m.ok() || !anuncio_autentico(*m)) << "byte " << i;
  }
}

// Firmado por otra llave con el id de la víctima: es la falsificación que
// intentaría desviar una llamada.
TEST(MensajesDelVecindario, UnAnuncioConElIdDeOtroNoEsAutentico) {
  Llave victima, atacante;
  auto a = anuncio_de(victima);
  // The body names the victim but the seed is the other's; signing does not object to the
  // mismatch, so it has to come out on checking.
  const auto datos = anuncio_firmado(a, atacante.semilla.bytes()).valor();
  auto m = leer(datos);
  // Reading must succeed: leer judges only the form, and the rejection has to come from
  // anuncio_autentico.
  ASSERT_TRUE(m.ok());
  EXPECT_FALSE(anuncio_autentico(*m));
}

TEST(MensajesDelVecindario, TodoCorteDeUnMensajeBuenoSeRechaza) {
  Llave l;
  // As many addresses as allowed, of both families, so the cuts also fall inside each kind of
  // address.
  const auto anuncio = anuncio_firmado(anuncio_de(l, MAX_DIRECCIONES), l.semilla.bytes()).valor();
  Pregunta p;
  const auto pregunta = escribir(p);
  for (const auto* datos : {&anuncio, &pregunta}) {
    // Starts at 0, so the empty message is covered too.
    for (std::size_t n = 0; n < datos->size(); ++n)
      EXPECT_FALSE(leer(std::span(*datos).first(n)).ok()) << "corte en " << n << " de " << datos->size();
    auto largo = *datos;
    largo.push_back(0);
    EXPECT_FALSE(leer(largo).ok()) << "un byte de más";
  }
}

// Mensajes hechos a mano con un campo mentiroso.
TEST(MensajesDelVecindario, LosCamposImposiblesSeRechazanConSuMotivo) {
  Llave l;
  const auto bueno = cuerpo_de(anuncio_de(l, 1)).valor();  // una dirección IPv4
  // Offset 77, the address count, after magic (4), type (1), id (32), marca (8), azar and eco (16
  // each). The family follows at pos_n + 1, the IPv4 address at +2 to +5 and the port at +6 and
  // +7.
  const std::size_t pos_n = 4 + 1 + 32 + 8 + 16 + 16;
  struct Caso {
    const char* nombre;
    std::function<void(std::vector<std::uint8_t>&)> cambiar;
    const char* motivo;
    // False leaves the body bare. With a count of 2 and one real address, an appended signature
    // would put its bytes where the second address is expected.
    bool con_firma = true;
  };
  const std::vector<Caso> casos = {
      {"magia", [](auto& v) { v[0] = 'X'; }, "no es de este protocolo"},
      {"tipo", [](auto& v) { v[4] = 9; }, "tipo desconocido"},
      {"demasiadas direcciones", [&](auto& v) { v[pos_n] = MAX_DIRECCIONES + 1; }, "demasiadas direcciones"},
      {"255 direcciones", [&](auto& v) { v[pos_n] = 255; }, "demasiadas direcciones"},
      {"familia", [&](auto& v) { v[pos_n + 1] = 5; }, "familia desconocida"},
      {"puerto 0", [&](auto& v) { v[pos_n + 6] = 0; v[pos_n + 7] = 0; }, "puerto 0"},
      {"más direcciones que bytes", [&](auto& v) { v[pos_n] = 2; }, "dirección corta", false},
      {"firma corta", [](auto&) {}, "sin firma", false},
  };
  for (const auto& c : casos) {
    // A new copy for each case, so that one altered field does not carry over into the next.
    auto v = bueno;
    c.cambiar(v);
    auto m = leer(c.con_firma ? con_firma(v, Firma{}) : v);
    ASSERT_FALSE(m.ok()) << c.nombre;
    // The reason is compared as well, because a rejection on other grounds would hide that this
    // field goes unchecked.
    EXPECT_NE(m.error().texto().find(c.motivo), std::string::npos) << c.nombre << ": " << m.error().texto();
  }
  std::vector<std::uint8_t> enorme(LARGO_MAXIMO + 1, 0);
  EXPECT_FALSE(leer(enorme).ok());
}

TEST(MensajesDelVecindario, NoSeEscribeUnAnuncioConDemasiadasDireccionesOSinPuerto) {
  Llave l;
  // One address too many is an error, not a list cut down to the limit.
  EXPECT_FALSE(cuerpo_de(anuncio_de(l, MAX_DIRECCIONES + 1)).ok());
  auto a = anuncio_de(l, 1);
  a.direcciones[0].port(0);
  EXPECT_FALSE(cuerpo_de(a).ok());
}

}  // namespace
}  // namespace nexo::descubrimiento
