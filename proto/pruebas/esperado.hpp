#pragma once
// Comprobación común de las tablas de casos de los analizadores: o el valor
// esperado, o el texto exacto del error.

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace proto {

template <class R, class T>
void comprobar_analisis(const R& r, const std::optional<T>& bien, const std::string& error) {
  if (bien) {
    ASSERT_TRUE(r.ok()) << r.error().texto();
    EXPECT_EQ(*r, *bien);
  } else {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), error);
  }
}

}  // namespace proto
