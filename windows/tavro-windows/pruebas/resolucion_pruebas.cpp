/*
 * Checks escribir_valor_registro against a registry model: the type and bytes must arrive
 * unchanged under the UTF-16 form of the name, and a system failure must come back with its code
 * and leave nothing stored.
 */
#include <gtest/gtest.h>

#include "tavro_windows/resolucion.hpp"
#include "tavro_windows/resolucion_modelo.hpp"

namespace tavro::windows {
namespace {

TEST(Resolucion, ValorDeTextoConSuNul) {
  ModeloDeRegistro registro;
  auto datos = copiar_utf16(u"abc");
  // The terminator is the caller's job: 3 units of 2 bytes plus these two zeros give 8.
  datos.push_back(0), datos.push_back(0);
  ASSERT_TRUE(escribir_valor_registro(registro, "Nombre ñ", REG_TEXTO, datos).ok());
  const auto& v = registro.valores.at(u"Nombre ñ");
  EXPECT_EQ(v.tipo, REG_TEXTO);
  EXPECT_EQ(v.datos.size(), 8u);
  EXPECT_EQ(v.datos, (std::vector<std::uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
  // Little-endian también fuera del ASCII.
  EXPECT_EQ(copiar_utf16(u"\u00f1\u20ac"), (std::vector<std::uint8_t>{0xF1, 0x00, 0xAC, 0x20}));
}

TEST(Resolucion, ErrorDelSistema) {
  ModeloDeRegistro registro;
  registro.fallar_con(5);
  auto r = escribir_valor_registro(registro, "x", REG_DWORD_LE, std::vector<std::uint8_t>(4));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().externo().codigo_sistema, 5);
  EXPECT_TRUE(registro.valores.empty());
}

}  // namespace
}  // namespace tavro::windows
