// El estado de prueba de un saludo: sobre él se aplican las declaraciones que
// trae el par sin tocar el real, y un revocado sigue revocado.

#include <gtest/gtest.h>

#include "identidad/estado_de_prueba.hpp"
#include "identidad/pruebas/red_de_prueba.hpp"

namespace tavro::identidad {
namespace {

using namespace prueba;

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
