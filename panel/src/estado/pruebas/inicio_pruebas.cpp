// Los valores con que empieza el panel y el borrado de los secretos.
#include <gtest/gtest.h>

#include "panel/panel.hpp"

namespace panel {
namespace {

ClienteServicio cliente() { return {"/opt/tavro/tavro", std::nullopt, std::string("/run/tavro/tavro.sock")}; }

// These values feed the word builders as they stand: with the start values, palabras_de_invitacion
// adds "--caduca 10m --usos 1", and the blank days and the unset approval add nothing.
TEST(PanelInicio, ValoresDeArranque) {
  const Panel p(cliente());
  EXPECT_FALSE(p.estado.cargada());
  EXPECT_FALSE(p.redes.cargada());
  EXPECT_FALSE(p.auditoria.cargada());
  EXPECT_FALSE(p.registro.cargada());
  EXPECT_EQ(p.seccion, Seccion::Equipos);
  EXPECT_FALSE(p.formulario);
  EXPECT_FALSE(p.edicion);
  EXPECT_FALSE(p.pendiente);
  EXPECT_FALSE(p.invitacion);
  EXPECT_FALSE(p.union_);
  EXPECT_FALSE(p.aviso);
  EXPECT_FALSE(p.ocupado);
  EXPECT_FALSE(p.equipo_visto);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(p.ping));
  EXPECT_EQ(p.invitacion_caduca, "10m");
  EXPECT_EQ(p.invitacion_usos, "1");
  EXPECT_EQ(p.invitacion_dias, "");
  EXPECT_FALSE(p.invitacion_aprobar);
  EXPECT_EQ(p.delegado_dias, "30");
  EXPECT_TRUE(p.puede_alta);
  EXPECT_FALSE(p.puede_revocar);
  EXPECT_FALSE(p.puede_recursos);
  EXPECT_EQ(p.regla_servicio, 2);
  EXPECT_EQ(p.regla_protocolo, 0);
  EXPECT_TRUE(std::holds_alternative<LadoMostrado::Todos>(p.regla_desde.forma));
  EXPECT_TRUE(std::holds_alternative<LadoMostrado::Todos>(p.regla_hacia.forma));
  EXPECT_FALSE(p.solo_avisos);
  EXPECT_FALSE(p.compacto);
  EXPECT_FALSE(p.oscuro);
  EXPECT_EQ(p.cliente, cliente());
}

TEST(PanelSecretos, BorrarTextoPoneACeroTodaLaReserva) {
  std::string s(64, 'x');
  s.resize(3);  // la reserva sigue teniendo las 61 'x' de antes
  // The pointer is taken before the wipe so the test can look at the very same memory afterwards.
  // 64 characters do not fit in the string's inline storage, so this is a heap buffer.
  const char* datos = s.data();
  const std::size_t capacidad = s.capacity();
  borrar_texto(s);
  EXPECT_TRUE(s.empty());
  // Fatal on purpose: if the buffer had been replaced, the loop below would read freed memory.
  ASSERT_EQ(s.data(), datos);  // la misma reserva, ya a cero
  for (std::size_t i = 0; i < capacidad; ++i) EXPECT_EQ(datos[i], '\0') << i;
}

TEST(PanelSecretos, SoltarElAsaCancelaUnaVez) {
  auto e = std::make_shared<EnlaceFlujo>();
  int veces = 0;
  e->al_cancelar([&] { ++veces; });
  {
    // The handle cancels the link when this block ends. The outer shared_ptr keeps the link alive,
    // so it can still be asked afterwards.
    AsaFlujo asa(e);
    EXPECT_FALSE(e->cancelado());
  }
  EXPECT_TRUE(e->cancelado());
  // The link is already cancelled, so this call returns early and the counter stays at 1.
  e->cancelar();
  EXPECT_EQ(veces, 1);
  // Registrada tras cancelar, se llama en el acto.
  e->al_cancelar([&] { ++veces; });
  EXPECT_EQ(veces, 2);
}

}  // namespace
}  // namespace panel
