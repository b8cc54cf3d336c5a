// El corte de las declaraciones en órdenes `Lote` por su largo codificado.

#include <gtest/gtest.h>

#include "canal/lotes.hpp"

namespace tavro::canal {
namespace {

TEST(PartirEnLotes, PorElLargoCodificado) {
  auto de = [](std::size_t cuerpo) {
    proto::Firmado f;
    f.tipo = 2;
    f.cuerpo.assign(cuerpo, 1);
    return f;
  };
  EXPECT_TRUE(partir_en_lotes({}).empty());
  std::vector<proto::Firmado> grandes(3, de(100000));
  EXPECT_EQ(partir_en_lotes(grandes).size(), 3u);
  // 200 de 1000 bytes de cuerpo (1005 codificados): 130 caben en 131072.
  std::vector<proto::Firmado> medianas(200, de(1000));
  const auto lotes = partir_en_lotes(medianas);
  ASSERT_EQ(lotes.size(), 2u);
  EXPECT_EQ(lotes[0].size(), 130u);
  EXPECT_EQ(lotes[1].size(), 70u);
  std::vector<proto::Firmado> enorme{de(200000)};
  EXPECT_EQ(partir_en_lotes(enorme).size(), 1u);
}

}  // namespace
}  // namespace tavro::canal
