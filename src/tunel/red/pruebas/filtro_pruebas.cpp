// El filtro de lo recibido de un miembro y la lectura de cabeceras que
// comparte con el bucle principal.

#include <gtest/gtest.h>

#include "tunel/red/enlace/filtro.hpp"
#include "tunel/red/paquete.hpp"
#include "tunel/red/pruebas/paquetes.hpp"

namespace tavro::red {
namespace {

using namespace prueba;

// The SUYA addresses and RECURSO are the ones the sending member may use as origin, the MIA ones
// belong to this device, and OTRA6 is neither.
const DireccionIp SUYA6 = v6({0xfd, 1}, 2);
const DireccionIp SUYA4 = DireccionIp::v4(10, 8, 0, 2);
const DireccionIp RECURSO = DireccionIp::v4(10, 8, 0, 50);
const DireccionIp MIA6 = v6({0xfd, 1}, 1);
const DireccionIp MIA4 = DireccionIp::v4(10, 8, 0, 1);
const DireccionIp OTRA6 = v6({0xfd, 1}, 3);

TEST(Filtro, OrigenDelMiembroYDestinoPropio) {
  const std::vector<DireccionIp> suyas{SUYA6, SUYA4, RECURSO};
  const std::vector<DireccionIp> mias{MIA6, MIA4};
  const std::vector<DireccionIp> solo_v6{MIA6};
  const auto v6_entero = paquete_v6(SUYA6, MIA6);
  // One byte short of the 40-byte IPv6 header: the destination fills bytes 24 to 39, so its last
  // byte is missing.
  const Bytes v6_39(v6_entero.begin(), v6_entero.begin() + 39);
  auto v4_corto = paquete_v4(SUYA4, MIA4, 20);
  v4_corto[0] = 0x44;  // largo de cabecera 4
  struct Caso {
    const char* que;
    Bytes paquete;
    // A pointer lets a row choose between this device with IPv4 and without it; the lists outlive
    // the table of cases.
    const std::vector<DireccionIp>* propias;
    bool pasa;
  };
  const std::vector<Caso> casos{
      {"IPv6 válido", paquete_v6(SUYA6, MIA6), &mias, true},
      {"IPv6 de 40 bytes", paquete_v6(SUYA6, MIA6, 40), &mias, true},
      {"IPv6 de 39 bytes", v6_39, &mias, false},
      {"IPv4 válido", paquete_v4(SUYA4, MIA4), &mias, true},
      {"IPv4 desde un recurso de la pasarela", paquete_v4(RECURSO, MIA4), &mias, true},
      {"IPv4 con cabecera de 4", v4_corto, &mias, false},
      {"origen de otro miembro", paquete_v6(OTRA6, MIA6), &mias, false},
      {"destino de otro equipo", paquete_v6(SUYA6, OTRA6), &mias, false},
      {"multidifusión", paquete_v6(SUYA6, v6({0xff, 2}, 1)), &mias, false},
      {"difusión IPv4", paquete_v4(SUYA4, DireccionIp::v4(10, 8, 0, 255)), &mias, false},
      {"sin IPv4 propia", paquete_v4(SUYA4, MIA4), &solo_v6, false},
      {"versión 5", Bytes(60, 0x50), &mias, false},
      {"vacío", Bytes{}, &mias, false},
  };
  // The permitted origins are the same in every row, so a row changes just the packet or the
  // device's own addresses.
  for (const auto& c : casos) EXPECT_EQ(enlace::paquete_permitido(c.paquete, suyas, *c.propias), c.pasa) << c.que;
}

TEST(Cabeceras, DestinoYPuertoUdpDeOrigen) {
  struct Caso {
    const char* que;
    Bytes paquete;
    bool legible;
  };
  Bytes v4_19 = paquete_v4(SUYA4, MIA4, 19);
  Bytes v4_hl4 = paquete_v4(SUYA4, MIA4);
  // The low half of 0x44 counts 4 words of 4 bytes, 16 in all, under the 20 that an IPv4 header
  // needs. The packet itself is long enough, so it is the declared length that must be rejected.
  v4_hl4[0] = 0x44;
  const std::vector<Caso> casos{{"IPv4 de 19", v4_19, false},
                                {"IPv4 con cabecera de 4", v4_hl4, false},
                                {"IPv6 de 39", Bytes(39, 0x60), false},
                                {"versión 7", Bytes(60, 0x70), false},
                                {"IPv4", paquete_v4(SUYA4, MIA4), true},
                                {"IPv6", paquete_v6(SUYA6, MIA6), true}};
  for (const auto& c : casos) EXPECT_EQ(leer_cabecera(c.paquete).has_value(), c.legible) << c.que;

  auto udp4 = paquete_v4(SUYA4, MIA4, 40, 17);
  udp4[0] = 0x46;  // cabecera de 24 bytes: el puerto va detrás
  // 0x46 declares 6 words, 24 bytes. A reader that assumed 20 would find the filler 0xcdcd there
  // instead of 51820.
  poner16(udp4, 24, 51820);
  EXPECT_EQ(puerto_origen_udp(udp4), std::optional<std::uint16_t>(51820));
  auto tcp4 = udp4;
  // Byte 9 is the protocol and 6 is TCP. The 51820 is still at offset 24, so only the protocol
  // check can refuse it.
  tcp4[9] = 6;
  EXPECT_FALSE(puerto_origen_udp(tcp4));
  auto udp6 = udp_v6(SUYA6, MIA6, 51820, 9, {});
  EXPECT_EQ(puerto_origen_udp(udp6), std::optional<std::uint16_t>(51820));
  // 41 bytes leave a single byte after the IPv6 header, and the source port takes two.
  auto udp6_corto = paquete_v6(SUYA6, MIA6, 41, 17);
  EXPECT_FALSE(puerto_origen_udp(udp6_corto));
}

}  // namespace
}  // namespace tavro::red
