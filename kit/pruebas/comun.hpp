#pragma once
// Ayudas de las pruebas del kit: un runtime por prueba.

#include <gtest/gtest.h>

#include "kit/runtime.hpp"

namespace kit::pruebas {

class ConRuntime : public ::testing::Test {
 protected:
  ConRuntime() : rt_(std::move(crear_runtime().valor())) {}
  Ejecutor ex() { return rt_.ejecutor(); }
  Runtime rt_;
};

}  // namespace kit::pruebas
