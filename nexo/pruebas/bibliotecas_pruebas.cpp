/*
 * Checks the minimum library versions and the hybrid group that bibliotecas() reports, comparing
 * versions as lists of numbers.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "nexo/bibliotecas.hpp"

namespace nexo {
namespace {

std::vector<int> numeros(const std::string& v) {
  std::vector<int> r;
  std::stringstream ss(v);
  std::string parte;
  while (std::getline(ss, parte, '.')) r.push_back(std::stoi(parte));
  return r;
}

TEST(Bibliotecas, VersionesMinimasYGrupoHibrido) {
  const auto b = bibliotecas();
  // Numbers compare part by part, so 3.10 passes as newer than 3.5, unlike text.
  EXPECT_GE(numeros(b.openssl), (std::vector<int>{3, 5})) << b.openssl;
  EXPECT_GE(numeros(b.ngtcp2), (std::vector<int>{1, 12})) << b.ngtcp2;
  EXPECT_TRUE(b.x25519mlkem768);
}

}  // namespace
}  // namespace nexo
