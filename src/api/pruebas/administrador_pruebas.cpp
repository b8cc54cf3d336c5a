// Quién es administrador para la API: la regla sobre identidades de prueba,
// con los fallos de leerlas, que no se vuelven un «no».

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "api/administrador.hpp"

namespace tavro::api {
namespace {

using windows::Sid;

class IdentidadDePrueba final : public windows::FuenteDeIdentidad {
 public:
  std::string usuario_sid;
  bool elevada = false;
  bool en_administradores = false;
  // While it is empty it equals none of the names, so the three reads succeed.
  std::optional<std::string> falla;  // "usuario", "elevado" o "miembro"

  Resultado<Sid> usuario() override {
    if (falla == "usuario") return Error::mensaje("sin usuario");
    return Sid::de_texto(usuario_sid);
  }
  Resultado<bool> elevado() override {
    if (falla == "elevado") return Error::mensaje("sin elevación");
    return elevada;
  }
  Resultado<bool> es_miembro(const Sid& sid) override {
    if (falla == "miembro") return Error::mensaje("sin pertenencia");
    // True for the Administrators SID alone: a rule that asked about another group would get false
    // and fail the elevated administrator case.
    return en_administradores && sid == Sid::de_texto(windows::SID_ADMINISTRADORES).valor();
  }
};

// Both accounts differ only in the last number, so the service account case holds only if the
// whole SID is compared.
constexpr const char* SERVICIO = "S-1-5-21-1-2-3-500";
constexpr const char* OTRA = "S-1-5-21-1-2-3-1001";

TEST(AdminDeLaApi, SystemAdministradorElevadoOLaCuentaDelServicio) {
  struct Caso {
    const char* nombre;
    const char* usuario;
    bool elevada;
    bool en_administradores;
    bool admin;
  };
  // Elevation and membership each appear without the other, so a rule that looked at just one of
  // them would fail a row.
  const Caso casos[] = {
      {"SYSTEM", "S-1-5-18", false, false, true},
      {"administrador elevado", OTRA, true, true, true},
      {"administrador sin elevar", OTRA, false, true, false},
      {"elevado sin ser administrador", OTRA, true, false, false},
      {"la cuenta del servicio", SERVICIO, false, false, true},
      {"una cuenta común", OTRA, false, false, false},
  };
  const Sid servicio = Sid::de_texto(SERVICIO).valor();
  for (const auto& c : casos) {
    IdentidadDePrueba id;
    id.usuario_sid = c.usuario;
    id.elevada = c.elevada;
    id.en_administradores = c.en_administradores;
    const auto r = es_admin_segun(id, servicio);
    ASSERT_TRUE(r.ok()) << c.nombre << ": " << r.error().texto();
    EXPECT_EQ(*r, c.admin) << c.nombre;
  }
}

TEST(AdminDeLaApi, UnFalloAlLeerLaIdentidadHaceFallarLaPeticion) {
  const Sid servicio = Sid::de_texto(SERVICIO).valor();
  for (const char* falla : {"usuario", "elevado", "miembro"}) {
    IdentidadDePrueba id;
    // OTRA is neither SYSTEM nor the service account, so its SID alone cannot settle the answer.
    // With elevation and membership both true, the same identity is an administrator in the table
    // above, so the failed read is the only thing that changes the result.
    id.usuario_sid = OTRA;
    id.elevada = true;
    id.en_administradores = true;
    id.falla = falla;
    const auto r = es_admin_segun(id, servicio);
    EXPECT_FALSE(r.ok()) << falla;
  }
}

}  // namespace
}  // namespace tavro::api
