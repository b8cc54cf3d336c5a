// Las reglas de la tabla de vecinos: anuncios repetidos, viejos, de otra
// hora, el propio, respuestas a preguntas y el olvido.

#include <gtest/gtest.h>

#include "descubrimiento/vecinos.hpp"

namespace nexo::descubrimiento {
namespace {

using namespace std::chrono_literals;

// Wall time is passed in by hand, so the verdicts do not depend on the machine's clock.
constexpr std::uint64_t AHORA_MS = 1'800'000'000'000;

IdEquipo id_de(std::uint8_t x) {
  IdEquipo id{};
  id.fill(x);
  return id;
}

Anuncio anuncio(std::uint8_t quien, std::uint64_t marca, Tipo tipo = Tipo::anuncio) {
  Anuncio a;
  a.tipo = tipo;
  a.id = id_de(quien);
  a.marca_ms = marca;
  a.direcciones.emplace_back(asio::ip::make_address_v4("10.0.0." + std::to_string(quien)), 4433);
  return a;
}

class TablaDeVecinos : public ::testing::Test {
 protected:
  // Own id 1, room for 4 neighbours, addresses that last 120 s without renewal, and 120'000 ms of
  // tolerance for marca_ms. Ageing runs on Instante, separate from the wall clock of the marks.
  Vecinos v{id_de(1), Vecinos::Limites{4, 120s, 120'000}};
  Instante t0{};
  // Stores directly without asking juzgar, so each test decides what the table holds.
  void guardar(const Anuncio& a, Instante t) { v.guardar(a, a.direcciones, t); }
};

TEST_F(TablaDeVecinos, ElJuicioDeCadaAnuncio) {
  // Gives neighbour 2 an accepted mark to compare with; neighbour 3 has none, so its cases turn on
  // the clock and the eco.
  guardar(anuncio(2, AHORA_MS), t0);
  struct Caso {
    const char* nombre;
    Anuncio a;
    // Whether the caller matched the eco to a question of its own; it excuses a bad clock only
    // when tipo is respuesta.
    bool eco;
    Veredicto esperado;
  };
  const std::vector<Caso> casos = {
      {"el propio", anuncio(1, AHORA_MS + 1), false, Veredicto::propio},
      {"más nuevo", anuncio(2, AHORA_MS + 1), false, Veredicto::vale},
      {"el mismo otra vez (repetido)", anuncio(2, AHORA_MS), false, Veredicto::viejo},
      {"anterior al aceptado", anuncio(2, AHORA_MS - 5), false, Veredicto::viejo},
      {"de otro, dentro de la tolerancia", anuncio(3, AHORA_MS - 119'000), false, Veredicto::vale},
      {"de otro, del pasado lejano", anuncio(3, AHORA_MS - 121'000), false, Veredicto::fuera_de_hora},
      {"de otro, del futuro lejano", anuncio(3, AHORA_MS + 121'000), false, Veredicto::fuera_de_hora},
      // El azar de nuestra pregunta prueba que es fresca: el reloj del otro da igual.
      {"respuesta con eco, reloj muy atrasado", anuncio(3, 5, Tipo::respuesta), true, Veredicto::vale},
      {"respuesta sin eco, reloj muy atrasado", anuncio(3, 5, Tipo::respuesta), false, Veredicto::fuera_de_hora},
      {"anuncio que dice tener eco", anuncio(3, 5, Tipo::anuncio), true, Veredicto::fuera_de_hora},
  };
  for (const auto& c : casos) EXPECT_EQ(v.juzgar(c.a, AHORA_MS, c.eco), c.esperado) << c.nombre;
}

TEST_F(TablaDeVecinos, LasDireccionesSeRenuevanYSeOlvidanPorSeparado) {
  auto a = anuncio(2, AHORA_MS);
  guardar(a, t0);
  auto b = anuncio(2, AHORA_MS + 1);
  b.direcciones = {Direccion(asio::ip::make_address_v4("10.9.9.9"), 4433)};
  guardar(b, t0 + 100s);
  // The first address is 100 s old here, still within its 120 s, so both come back.
  const auto d = v.direcciones(id_de(2), t0 + 100s);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], b.direcciones[0]);  // la más reciente primero
  // A los 130 s la primera lleva 130 sin renovarse; la segunda, 30.
  EXPECT_EQ(v.direcciones(id_de(2), t0 + 130s), b.direcciones);
  // By now the second has gone 200 s without renewal, so nothing is left.
  EXPECT_TRUE(v.direcciones(id_de(2), t0 + 300s).empty());
}

TEST_F(TablaDeVecinos, LlenaSeVaElRenovadoHaceMasTiempo) {
  // Neighbours 2 to 5 fill the four places, renewed at 2, 3, 4 and 5 s.
  for (std::uint8_t i = 2; i < 6; ++i) guardar(anuncio(i, AHORA_MS), t0 + std::chrono::seconds(i));
  guardar(anuncio(2, AHORA_MS + 1), t0 + 10s);  // el 2 se renueva: el más viejo pasa a ser el 3
  guardar(anuncio(9, AHORA_MS), t0 + 11s);
  EXPECT_EQ(v.tamano(), 4u);
  // At 11 s no address has reached 120 s, so 3 is missing because 9 took its place, not through
  // age.
  EXPECT_TRUE(v.direcciones(id_de(3), t0 + 11s).empty());
  EXPECT_FALSE(v.direcciones(id_de(2), t0 + 11s).empty());
  EXPECT_FALSE(v.direcciones(id_de(9), t0 + 11s).empty());
}

TEST(DireccionesUtiles, FueraLoQueNoLlevaAOtroEquipoYAmbitoALasDeEnlace) {
  const auto d = [](const char* ip, std::uint16_t p = 4433) { return Direccion(asio::ip::make_address(ip), p); };
  const std::vector<Direccion> anunciadas = {d("10.0.0.2"), d("0.0.0.0"), d("127.0.0.1"), d("224.0.0.1"),
                                             d("::1"),      d("::ffff:10.0.0.2"), d("ff02::1"), d("fe80::2"),
                                             d("2001:db8::2"), d("10.0.0.2")};
  // The 7 is the interface the announcement came in on, and it becomes the scope of fe80::2.
  const auto con_ambito = utiles(anunciadas, 7);
  ASSERT_EQ(con_ambito.size(), 3u);
  EXPECT_EQ(con_ambito[0], d("10.0.0.2"));
  EXPECT_EQ(con_ambito[1].address().to_v6().scope_id(), 7u);
  EXPECT_EQ(con_ambito[2], d("2001:db8::2"));
  // Sin saber la interfaz, una de enlace no sirve.
  EXPECT_EQ(utiles(anunciadas, 0).size(), 2u);
}

}  // namespace
}  // namespace nexo::descubrimiento
