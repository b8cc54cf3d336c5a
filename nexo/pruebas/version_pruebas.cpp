// Un paquete de una versión de QUIC que el endpoint no habla recibe la lista
// de las que sí, una vez por datagrama y con un cupo por segundo.

#include <array>

#include "aceptador.hpp"
#include "tavro/aleatorio.hpp"

namespace nexo::pruebas {
namespace {

using Version = ConRuntime;

constexpr std::uint32_t VERSION_DESCONOCIDA = 0x0a0a0a0a;  // de las reservadas para forzar la negociación

// Un Initial largo de una versión desconocida, con ids `dcid` y `scid`.
Datagrama de_otra_version(std::size_t largo, const std::array<std::uint8_t, 8>& dcid,
                          const std::array<std::uint8_t, 8>& scid) {
  Datagrama d(largo, 0);
  d[0] = 0xC0;
  d[1] = VERSION_DESCONOCIDA >> 24;
  d[2] = (VERSION_DESCONOCIDA >> 16) & 0xFF;
  d[3] = (VERSION_DESCONOCIDA >> 8) & 0xFF;
  d[4] = VERSION_DESCONOCIDA & 0xFF;
  d[5] = 8;
  std::copy(dcid.begin(), dcid.end(), d.begin() + 6);
  d[14] = 8;
  std::copy(scid.begin(), scid.end(), d.begin() + 15);
  return d;
}

TEST_F(Version, UnaVersionDesconocidaRecibeUnaNegociacion) {
  struct Caso {
    std::size_t largo;
    bool contesta;
  };
  // Solo un datagrama que podría abrir una conexión: contestar a uno menor
  // amplificaría.
  for (const auto caso : {Caso{1200, true}, Caso{1199, false}}) {
    SCOPED_TRACE(caso.largo);
    auto e = abrir(ajustes());
    asio::ip::udp::socket socket(rt_.contexto(), loopback());
    std::array<std::uint8_t, 8> dcid, scid;
    tavro::bytes_al_azar(dcid);
    tavro::bytes_al_azar(scid);
    socket.send_to(asio::buffer(de_otra_version(caso.largo, dcid, scid)), en_loopback(e));
    auto r = correr(recibir_uno(socket, 1000ms));
    if (!caso.contesta) {
      EXPECT_FALSE(r);
      EXPECT_EQ(e.estadisticas().negociaciones_version, 0u);
      continue;
    }
    ASSERT_TRUE(r);
    auto versiones = leer_negociacion(*r);
    ASSERT_TRUE(versiones);
    EXPECT_NE(std::find(versiones->begin(), versiones->end(), 1u), versiones->end());
    EXPECT_EQ(std::find(versiones->begin(), versiones->end(), VERSION_DESCONOCIDA), versiones->end());
    // Los ids van cruzados: el destino de la respuesta es nuestro origen.
    ASSERT_GE(r->size(), 23u);
    EXPECT_EQ((*r)[5], 8);
    EXPECT_TRUE(std::equal(scid.begin(), scid.end(), r->begin() + 6));
    EXPECT_TRUE(std::equal(dcid.begin(), dcid.end(), r->begin() + 15));
    // Una respuesta por datagrama, no más.
    EXPECT_FALSE(correr(recibir_uno(socket, 300ms)));
    EXPECT_EQ(e.estadisticas().negociaciones_version, 1u);
  }
}

TEST_F(Version, UnaRafagaRecibeLasNegociacionesDelCupo) {
  auto e = abrir(ajustes());
  const std::uint32_t cupo = Ajustes{}.negociaciones_version_por_segundo;
  asio::ip::udp::socket socket(rt_.contexto(), loopback());
  socket.set_option(asio::socket_base::receive_buffer_size(1 << 20));
  constexpr int RAFAGA = 500;
  const auto t0 = ahora();
  for (int i = 0; i < RAFAGA; ++i) {
    std::array<std::uint8_t, 8> dcid, scid;
    tavro::bytes_al_azar(dcid);
    tavro::bytes_al_azar(scid);
    socket.send_to(asio::buffer(de_otra_version(1200, dcid, scid)), en_loopback(e));
  }
  std::size_t respuestas = 0;
  while (auto r = correr(recibir_uno(socket, 500ms))) {
    ASSERT_TRUE(leer_negociacion(*r));
    ++respuestas;
  }
  // Lo que dejan el cupo inicial y lo que se rellenó mientras duró la prueba.
  const double segundos = std::chrono::duration<double>(ahora() - t0).count();
  EXPECT_GE(respuestas, 1u);
  EXPECT_LE(static_cast<double>(respuestas), cupo + cupo * segundos + 1);
  EXPECT_LT(respuestas, static_cast<std::size_t>(RAFAGA));
  EXPECT_EQ(e.estadisticas().negociaciones_version, respuestas);
}

}  // namespace
}  // namespace nexo::pruebas
