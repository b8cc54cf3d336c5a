// El estado de prueba de un saludo: se copian a mano el documento, los
// administradores, las revocaciones que importan, la entrada del par y su
// marca, y sobre él se aplican las declaraciones que trae el par.

#include <gtest/gtest.h>

#include "identidad/pruebas/red_de_prueba.hpp"

namespace tavro::identidad {
namespace {

using namespace prueba;

EstadoRed estado_de_prueba(const EstadoRed& real, const Bytes32& par) {
  auto e = EstadoRed::nuevo(real.raiz());
  if (real.documento()) e.poner_documento(*real.documento());
  for (const auto& [_, a] : real.admins()) e.poner_admin(a);
  for (const auto& [llave, f] : real.revocados())
    if (llave == par || real.admins().count(llave)) e.poner_revocacion(llave, f);
  if (const auto m = real.miembros().find(par); m != real.miembros().end()) e.poner_miembro(m->second);
  if (const auto m = real.marcas().find(par); m != real.marcas().end()) e.poner_marca(par, m->second);
  return e;
}

TEST(Saludo, ElEstadoDePruebaAceptaAUnMiembroNuevo) {
  RedDePrueba red;
  const Llaves ana = llaves(2), nuevo = llaves(70), ido = llaves(71);
  auto real = red.vacio();
  const auto delegacion = firmar(TipoDeclaracion::admin, red.admin(ana), red.raiz);
  real.aplicar_declaraciones({red.doc(), firmar(TipoDeclaracion::miembro, red.miembro(ido, "ido"), red.raiz),
                              firmar(TipoDeclaracion::revocacion, red.revocacion(ido), red.raiz)},
                             T);
  const auto antes = real.codificar();
  // El par trae su certificado (de ana) y la delegación de ana, que este
  // equipo aún no conoce.
  const auto cert = firmar(TipoDeclaracion::miembro, red.miembro(nuevo, "nuevo"), ana);
  {
    auto prueba = estado_de_prueba(real, nuevo.publica);
    EXPECT_EQ(prueba.aplicar_declaraciones({cert, delegacion}, T), 2u);
    EXPECT_NE(prueba.miembro_vigente(nuevo.publica, T), nullptr);
  }
  EXPECT_EQ(real.codificar(), antes) << "el estado de prueba no toca el real";
  // Un revocado no pasa aunque traiga un certificado nuevo.
  auto prueba = estado_de_prueba(real, ido.publica);
  EXPECT_TRUE(prueba.revocados().count(ido.publica));
  prueba.aplicar_declaraciones({firmar(TipoDeclaracion::miembro, red.miembro(ido, "ido", 9), red.raiz)}, T);
  EXPECT_EQ(prueba.miembro_vigente(ido.publica, T), nullptr);
  EXPECT_EQ(prueba.documento()->firmado, real.documento()->firmado);
}

}  // namespace
}  // namespace tavro::identidad
