/*
 * Drives leer_inicio from memory, with no pipe or runtime, by handing it hand-built frames. The
 * tests cover a good message, a malformed one, input that stops early and lengths around the
 * limit. Besides the result, they inspect the caller's buffer, because its size shows whether the
 * body was allocated and its contents show whether it was wiped.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "canal/primera_trama.hpp"

namespace tavro::canal {
namespace {

proto::Bytes trama(const proto::Bytes& cuerpo) {
  proto::Bytes t(4);
  proto::poner_cabecera(t.data(), cuerpo.size());
  t.insert(t.end(), cuerpo.begin(), cuerpo.end());
  return t;
}

// A header with no body behind it lets a test announce a huge length without building the data.
proto::Bytes cabecera(std::uint64_t largo) {
  return {static_cast<std::uint8_t>(largo >> 24), static_cast<std::uint8_t>(largo >> 16),
          static_cast<std::uint8_t>(largo >> 8), static_cast<std::uint8_t>(largo)};
}

bool en_ceros(const Secreto& s) {
  // Also true for an empty buffer, so the callers check the size as well.
  return std::all_of(s.data(), s.data() + s.size(), [](std::uint8_t b) { return b == 0; });
}

TEST(PrimeraTrama, UnInicioSeLeeYSuBuferQuedaEnCeros) {
  proto::Inicio i;
  i.config.emplace().interfaz = "tavro0";
  i.llave.assign(32, 0xAB);
  i.rol.poner<proto::TipoRol::Invitar>().puerto = 4242;
  const auto bytes = trama(i.a_bytes());
  // With 3 bytes per read, even the 4-byte header needs two reads, which exercises the loop in
  // leer_todo.
  proto::LectorMemoria lector(bytes, 3);  // de a poco, como una tubería
  Secreto cuerpo;
  auto r = leer_inicio(lector, cuerpo);
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(r->llave, i.llave);
  EXPECT_EQ(r->rol.de<proto::TipoRol::Invitar>().puerto, 4242u);
  EXPECT_EQ(cuerpo.size(), bytes.size() - 4);
  EXPECT_TRUE(en_ceros(cuerpo));
}

TEST(PrimeraTrama, UnInicioMalCodificadoTambienQuedaEnCeros) {
  // Un campo 2 (la llave) que anuncia más de lo que trae.
  const proto::Bytes cuerpo_malo{0x12, 0x20, 0xAB, 0xAB, 0xAB};
  // 0x20 announces 32 bytes and only 3 follow, but the frame length of 5 is correct. The failure
  // therefore comes from decoding, not from reading.
  const auto bytes = trama(cuerpo_malo);
  proto::LectorMemoria lector(bytes);
  Secreto cuerpo;
  auto r = leer_inicio(lector, cuerpo);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().externo().texto, "inicio mal codificado");
  EXPECT_EQ(cuerpo.size(), cuerpo_malo.size());
  EXPECT_TRUE(en_ceros(cuerpo));
}

TEST(PrimeraTrama, Fallos) {
  struct Caso {
    const char* nombre;
    proto::Bytes bytes;
    const char* error;
  };
  // A failure in the header is wrapped with its cause after the colon, while a short body returns
  // the read error unwrapped.
  const Caso casos[] = {
      {"nada", {}, "el canal interno se cerró antes del inicio: fin inesperado de los datos"},
      {"medio_largo", {0, 0}, "el canal interno se cerró antes del inicio: fin inesperado de los datos"},
      {"cuerpo_corto", {0, 0, 0, 9, 1}, "fin inesperado de los datos"},
      {"uno_de_mas", cabecera(TOPE_INICIO + 1), "trama demasiado grande (536870913 bytes; el tope es 536870912)"},
  };
  for (const auto& c : casos) {
    proto::LectorMemoria lector(c.bytes);
    Secreto cuerpo;
    auto r = leer_inicio(lector, cuerpo);
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error().texto(), c.error) << c.nombre;
  }
}

TEST(PrimeraTrama, ElTopeSeAdmiteYNadaSeReservaPorEncima) {
  // Justo el tope: se reserva y se intenta leer el cuerpo (que no llega).
  {
    const auto bytes = cabecera(TOPE_INICIO);
    proto::LectorMemoria lector(bytes);
    Secreto cuerpo;
    auto r = leer_inicio(lector, cuerpo);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), "fin inesperado de los datos");
    // The full size shows that the limit itself is accepted; this case really allocates 512 MiB.
    EXPECT_EQ(cuerpo.size(), TOPE_INICIO);
  }
  const auto bytes = cabecera(TOPE_INICIO + 1);
  proto::LectorMemoria lector(bytes);
  Secreto cuerpo;
  ASSERT_FALSE(leer_inicio(lector, cuerpo).ok());
  // A size of 0 proves that the length was rejected before any allocation.
  EXPECT_EQ(cuerpo.size(), 0u);
}

TEST(PrimeraTrama, UnaTramaVaciaEsUnInicioVacio) {
  // A length of zero is valid: no body is read and the decoder gets empty input, leaving the
  // fields unset.
  const proto::Bytes bytes{0, 0, 0, 0};
  proto::LectorMemoria lector(bytes);
  Secreto cuerpo;
  auto r = leer_inicio(lector, cuerpo);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->config.has_value());
  EXPECT_FALSE(r->rol.puesto());
}

}  // namespace
}  // namespace tavro::canal
