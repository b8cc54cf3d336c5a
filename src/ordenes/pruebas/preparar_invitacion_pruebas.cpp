// El estado que recibe un equipo nuevo: sus certificados de miembro son el
// suyo, el de quien invita y el del nodo de control, si están vigentes; sin
// ninguno de los otros dos, el estado entero. Las demás declaraciones van todas.

#include <gtest/gtest.h>

#include <set>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "ordenes/preparar_invitacion.hpp"

namespace tavro::ordenes {
namespace {

using namespace identidad::prueba;

struct Red {
  RedDePrueba red;
  Llaves propio = llaves(2), control = llaves(3), otro = llaves(4), nuevo = llaves(5);

  identidad::EstadoRed estado(bool con_control, bool propio_vigente) const {
    auto e = red.vacio();
    EXPECT_TRUE(e.aplicar_declaracion(red.doc(), T).ok());
    if (con_control) {
      auto p = red.politica();
      p.ajustes.emplace();
      p.ajustes->control = control.bytes();
      EXPECT_TRUE(e.aplicar_declaracion(firmar(identidad::TipoDeclaracion::politica, p, red.raiz), T).ok());
    }
    // Uno caducado hace rato (más que el margen del reloj): se aplicó cuando valía.
    auto m = red.miembro(propio, "propio");
    const std::uint64_t al_aplicar = propio_vigente ? T : T - 150000;
    if (!propio_vigente) {
      m.emitido = T - 200000;
      m.caduca = T - 100000;
    }
    EXPECT_TRUE(e.aplicar_declaracion(firmar(identidad::TipoDeclaracion::miembro, m, red.raiz), al_aplicar).ok());
    for (const auto& [l, nombre] : {std::pair{&control, "control"}, std::pair{&otro, "otro"}, std::pair{&nuevo, "nuevo"}})
      EXPECT_TRUE(
          e.aplicar_declaracion(firmar(identidad::TipoDeclaracion::miembro, red.miembro(*l, nombre), red.raiz), T).ok());
    return e;
  }
};

// Los nombres de los miembros que llegan al equipo nuevo.
std::set<std::string> miembros_de(const proto::Estado& m) {
  auto e = identidad::EstadoRed::desde_mensaje(m, T);
  EXPECT_TRUE(e.ok());
  std::set<std::string> r;
  if (e.ok())
    for (const auto& [k, c] : e->miembros()) r.insert(c.nombre);
  return r;
}

TEST(EstadoParaElNuevo, SoloLosCertificadosQueLeHacenFalta) {
  const struct {
    bool con_control;
    bool propio_vigente;
    bool con_llave_propia;
    std::set<std::string> llegan;
  } casos[] = {
      {true, true, true, {"propio", "control", "nuevo"}},
      {false, true, true, {"propio", "nuevo"}},
      {true, true, false, {"control", "nuevo"}},
      {true, false, true, {"control", "nuevo"}},
      // Ni este equipo ni un nodo de control vigentes: el estado entero.
      {false, false, true, {"control", "otro", "nuevo"}},
      {false, true, false, {"propio", "control", "otro", "nuevo"}},
  };
  Red r;
  for (const auto& c : casos) {
    const auto e = r.estado(c.con_control, c.propio_vigente);
    const auto propio = c.con_llave_propia ? std::optional(r.propio.publica) : std::nullopt;
    const auto m = estado_para(e, r.nuevo.publica, propio, T);
    EXPECT_EQ(miembros_de(m), c.llegan) << c.con_control << c.propio_vigente << c.con_llave_propia;
    // El documento y la política siempre.
    auto d = identidad::EstadoRed::desde_mensaje(m, T);
    ASSERT_TRUE(d.ok());
    EXPECT_TRUE(d->documento().has_value());
    EXPECT_EQ(d->politica().has_value(), c.con_control);
  }
}

}  // namespace
}  // namespace tavro::ordenes
