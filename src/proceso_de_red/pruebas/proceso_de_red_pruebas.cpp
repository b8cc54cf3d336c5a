/*
 * Feeds raw bytes to `ejecutar_con` as its entire channel and checks which error stops it. The
 * cases follow the order of its checks: reading the frame, validating it, key length, role and
 * isolation. Each one is built to pass the checks before its own, so the message shows which check
 * fired.
 */
#include <gtest/gtest.h>

#include "proceso_de_red/proceso_de_red.hpp"
#include "proto/trama.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::proceso_de_red {
namespace {

using namespace std::chrono_literals;

proto::Bytes trama_de(const proto::Inicio& i) { return proto::codificar_trama(i); }

// The configuration is filled in so that validation does not fail first; a key length other than
// 32 or a missing role then decides the error.
proto::Inicio inicio(std::size_t llave, bool con_rol) {
  proto::Inicio i;
  i.config.emplace().interfaz = "tavro0";
  i.llave.assign(llave, 0x42);
  if (con_rol) i.rol.poner<proto::TipoRol::Invitar>();
  return i;
}

// Corre `__red` con los bytes dados como todo su canal; ningún papel debe
// llegar a correr fuera del aislamiento.
Hecho correr(const proto::Bytes& canal) {
  auto par = windows::crear_par_de_tuberias();
  EXPECT_TRUE(par.ok());
  if (!canal.empty()) {
    EXPECT_TRUE(windows::escribir_con_plazo(par->servidor, std::span<const std::uint8_t>(canal), 10s).ok());
  }
  // Closing the writing end makes the reader see the end of the channel after these bytes; with an
  // empty `canal` it sees only that.
  par->servidor.cerrar();
  bool corrio = false;
  auto papel = [&](Arranque) -> kit::Tarea<Hecho> {
    corrio = true;
    co_return Hecho{};
  };
  // The same function fills all three roles, so `corrio` catches whichever one is started.
  const Papeles papeles{papel, papel, papel};
  auto r = ejecutar_con(papeles, std::move(par->cliente), std::nullopt);
  EXPECT_FALSE(corrio);
  return r;
}

TEST(ArranqueDeRed, FallosAntesDeCualquierPapel) {
  struct Caso {
    const char* nombre;
    proto::Bytes canal;
    const char* error;  // el primer eslabón
  };
  const Caso casos[] = {
      {"canal_vacio", {}, "el canal interno se cerró antes del inicio"},
      {"mal_codificado", {0, 0, 0, 2, 0xFF, 0xFF}, "inicio mal codificado"},
      {"trama_vacia", {0, 0, 0, 0}, "inicio sin configuración"},
      {"llave_corta", trama_de(inicio(31, true)), "llave del inicio inválida"},
      {"llave_larga", trama_de(inicio(33, true)), "llave del inicio inválida"},
      {"sin_rol", trama_de(inicio(32, false)), "inicio sin rol"},
      // Todo bien, pero fuera del aislamiento: se para aquí, sea cual sea el papel.
      {"sin_aislamiento", trama_de(inicio(32, true)), "el proceso de red no corre en un AppContainer"},
  };
  for (const auto& c : casos) {
    auto r = correr(c.canal);
    // Stops at the first case that succeeds, since there would be no error to inspect below.
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error().externo().texto, c.error) << c.nombre << ": " << r.error().texto();
  }
}

}  // namespace
}  // namespace tavro::proceso_de_red
