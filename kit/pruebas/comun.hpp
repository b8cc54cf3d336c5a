#pragma once
// Ayudas de las pruebas del kit: un runtime por prueba, en tiempo virtual
// salvo que la prueba pida el reloj del sistema.

#include <gtest/gtest.h>

#include "kit/reloj_virtual.hpp"
#include "kit/runtime.hpp"

namespace kit::pruebas {

class ConRuntime : public ::testing::Test {
 protected:
  ConRuntime() : rt_(std::move(crear_runtime_virtual().valor())) {}
  Ejecutor ex() { return rt_.ejecutor(); }
  Instante ahora() { return rt_.reloj().ahora(); }
  Runtime rt_;
};

class ConRuntimeDelSistema : public ::testing::Test {
 protected:
  ConRuntimeDelSistema() : rt_(std::move(crear_runtime().valor())) {}
  Ejecutor ex() { return rt_.ejecutor(); }
  Runtime rt_;
};

}  // namespace kit::pruebas
