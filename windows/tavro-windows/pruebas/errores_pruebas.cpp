/*
 * Checks how system codes become errors: an HRESULT or a Win32 code goes in, and the code kept,
 * its category and its text are compared. An HRESULT that wraps a Win32 code is reduced to that
 * code, while one of another facility stays whole.
 */
#include <gtest/gtest.h>

#include "tavro_windows/errores.hpp"

namespace tavro::windows {
namespace {

TEST(ErrorDeHresult, CasosDelSistema) {
  EXPECT_TRUE(error_de_hresult(0).ok());
  // E_ACCESSDENIED es Win32 envuelto: queda el código 5 y su categoría.
  auto denegado = error_de_hresult(static_cast<std::int32_t>(0x80070005u));
  ASSERT_FALSE(denegado.ok());
  EXPECT_EQ(denegado.error().codigo_de_sistema(), 5);
  EXPECT_EQ(denegado.error().categoria(), Categoria::permiso_denegado);
  // Adding context must not lose the category: exit status 6 is still reached from the wrapped
  // error.
  EXPECT_EQ(estado_de_salida(denegado.error().contexto("no se pudo"), false), 6u);
  // CO_E_NOTINITIALIZED es de otra facilidad: el HRESULT entero es el código.
  const auto co = static_cast<std::int32_t>(0x800401F0u);
  auto sin_com = error_de_hresult(co);
  ASSERT_FALSE(sin_com.ok());
  EXPECT_EQ(sin_com.error().codigo_de_sistema(), co);
  EXPECT_EQ(sin_com.error().categoria(), Categoria::otra);
}

TEST(ErrorWin32, Categorias) {
  struct Caso {
    std::uint32_t codigo;
    Categoria categoria;
  };
  // The last row is code 2 wrapped as an HRESULT, so it must land in the same category as the
  // first.
  const Caso casos[] = {{2, Categoria::no_encontrado},    {3, Categoria::no_encontrado},
                        {5, Categoria::permiso_denegado}, {87, Categoria::entrada_invalida},
                        {258, Categoria::plazo_agotado},  {1460, Categoria::plazo_agotado},
                        {183, Categoria::otra},           {0x80070002u, Categoria::no_encontrado}};
  for (const auto& c : casos) {
    EXPECT_EQ(categoria_de_win32(c.codigo), c.categoria) << c.codigo;
    // Plain codes such as 87 also pass through the unwrapping and must come out with their
    // category intact.
    const Error e = error_win32(desenvolver_hresult(static_cast<std::int32_t>(c.codigo)));
    EXPECT_EQ(e.categoria(), c.categoria) << c.codigo;
    EXPECT_NE(e.texto().find("(os error "), std::string::npos) << e.texto();
  }
}

}  // namespace
}  // namespace tavro::windows
