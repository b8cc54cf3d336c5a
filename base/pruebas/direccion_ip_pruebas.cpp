/*
 * Checks that IP addresses survive parsing and printing, and that malformed text yields no
 * address.
 */
#include <gtest/gtest.h>

#include "tavro/direccion_ip.hpp"

namespace tavro {
namespace {

// Pass only valid text: dereferencing an empty optional is undefined.
DireccionIp ip(const char* t) { return *DireccionIp::de_texto(t); }

TEST(DireccionIp, TextoYNumero) {
  EXPECT_EQ(ip("192.0.2.1").numero_v4(), 0xC0000201u);
  EXPECT_EQ(DireccionIp::v4_de_numero(0xC0000201u), ip("192.0.2.1"));
  // In 2001:db8::1:0:0:1 two zero runs tie at two groups; the first is shortened.
  for (const char* t : {"10.0.0.1", "fd00::1", "::", "2001:db8::1:0:0:1", "fe80::1:2:3:4", "1:2:3:4:5:6:7:8"})
    EXPECT_EQ(ip(t).texto(), t);
  EXPECT_EQ(ip("2001:0db8:0:0:0:0:0:1").texto(), "2001:db8::1");
  for (const char* malo : {"", "1.2.3", "1.2.3.256", "1::2::3", "1:2:3:4:5:6:7:8:9", "x::1"})
    EXPECT_FALSE(DireccionIp::de_texto(malo).has_value()) << malo;
}

}  // namespace
}  // namespace tavro
