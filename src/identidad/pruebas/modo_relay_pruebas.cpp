// La elección de relays desde los ajustes firmados de la red.

#include <gtest/gtest.h>

#include "identidad/modo_relay.hpp"

namespace tavro {
namespace {

TEST(ModoRelay, DesdeAjustes) {
  const std::vector<std::string> nada;
  const std::vector<std::string> una{"https://relay.ejemplo.internal:8443/"};
  // The list counts only with Propios: PorOmision ignores the URL it is given, and Propios with no
  // URLs stays an empty own list instead of falling back to the default.
  EXPECT_EQ(*ModoRelay::desde_ajustes(proto::ModoRelayRed::Local, nada), ModoRelay::predeterminado());
  EXPECT_EQ(*ModoRelay::desde_ajustes(proto::ModoRelayRed::PorOmision, una), ModoRelay::predeterminado());
  EXPECT_EQ(*ModoRelay::desde_ajustes(proto::ModoRelayRed::Ninguno, nada), ModoRelay::ninguno());
  EXPECT_EQ(*ModoRelay::desde_ajustes(proto::ModoRelayRed::Propios, nada), ModoRelay::propios({}));
  EXPECT_EQ(*ModoRelay::desde_ajustes(proto::ModoRelayRed::Propios, una), ModoRelay::propios(una));
  // One bad entry fails the whole list, even after a good one, and the error quotes the entry at
  // fault.
  const std::vector<std::string> mala{"https://bien.internal", "no es url"};
  const auto r = ModoRelay::desde_ajustes(proto::ModoRelayRed::Propios, mala);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "«no es url» no es una URL de relay: tiene espacios o caracteres de control");
}

TEST(ModoRelay, Urls) {
  // The scheme is not limited to http and https, and the port may be left out.
  for (const char* buena : {"https://r.internal", "http://10.0.0.1:80/x", "https://[fd00::1]:443", "quic://r"})
    EXPECT_TRUE(comprobar_url_relay(buena).ok()) << buena;
  // Ports 0 and 65536 fall just outside the range, and a colon needs a port after it. A scheme
  // cannot start with a digit, user data before the host is refused, and an IPv6 bracket must be
  // closed.
  for (const char* mala : {"", "relay.internal", "://x", "https://", "https://h:0", "https://h:65536",
                           "https://h:", "1x://h", "https://u@h", "https://[fd00::1"})
    EXPECT_FALSE(comprobar_url_relay(mala).ok()) << mala;
}

}  // namespace
}  // namespace tavro
