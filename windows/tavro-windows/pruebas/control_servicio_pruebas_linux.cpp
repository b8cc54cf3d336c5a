// El cliente del gestor de servicios sobre el propio sistema, sin systemd:
// cada orden falla diciendo que no hay gestor, en vez de contestar como si
// hubiera uno vacío (el servicio «no existe», «no estaba en marcha»…).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tavro_windows/control_servicio.hpp"

namespace tavro::windows::servicio {
namespace {

Hecho sin_valor(Resultado<bool> r) { return r.ok() ? Hecho{} : Hecho{std::move(r).error()}; }

TEST(ControlDelSistema, SinSystemdCadaOrdenDiceQueNoHayGestor) {
  if (std::filesystem::exists("/run/systemd/system")) GTEST_SKIP() << "systemd corre en este equipo";
  const std::vector<std::pair<const char*, std::function<Hecho()>>> ordenes = {
      {"arrancar", [] { return arrancar(std::nullopt); }},
      {"detener", [] { return sin_valor(detener()); }},
      {"existe", [] { return sin_valor(existe()); }},
      {"borrar", [] { return borrar(); }},
      {"esperar_detenido", [] { return esperar_detenido(); }},
  };
  for (const auto& [nombre, orden] : ordenes) {
    const auto r = orden();
    ASSERT_FALSE(r.ok()) << nombre;
    EXPECT_EQ(r.error().texto(),
              "este sistema no tiene gestor de servicios (systemd): «tavro arrancar» ejecuta el servicio en primer plano")
        << nombre;
  }
}

}  // namespace
}  // namespace tavro::windows::servicio
