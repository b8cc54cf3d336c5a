// El socket del sistema cambiado o apagado por debajo del objeto: Linux.

#include <sys/socket.h>
#include <unistd.h>

#include "comun.hpp"

namespace lindero::pruebas {
namespace {

class SocketPorDebajo : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    auto s = udp::enlazar(rt_.ejecutor(), local_de(GetParam()));
    if (!s && GetParam()) GTEST_SKIP() << "sin IPv6 en loopback";
    ASSERT_TRUE(s.ok());
    s_ = *s;
    par_ = udp::enlazar(rt_.ejecutor(), local_de(GetParam())).valor();
  }
  udp::Direccion dir(const udp::SocketCompartido& s) { return s->direccion_local().valor(); }
  kit::Runtime rt_ = std::move(kit::crear_runtime().valor());
  udp::SocketCompartido s_, par_;
};

// Apagado por debajo (shutdown): el envío da «broken pipe», el socket se
// reasocia en el mismo puerto dentro de la misma llamada y el datagrama sale.
TEST_P(SocketPorDebajo, UnEnvioSobreUnSocketApagadoLoReasocia) {
  Registros registros;
  const auto antes = dir(s_);
  ::shutdown(static_cast<int>(s_->nativo()), SHUT_RDWR);
  auto e = enviar_texto(*s_, dir(par_), "tras apagarlo");
  ASSERT_TRUE(e.ok()) << e.error().texto();
  EXPECT_TRUE(*e);
  auto r = recibir_con_tope(rt_, par_);
  ASSERT_TRUE(r && r->ok());
  EXPECT_EQ(**r, "tras apagarlo");
  EXPECT_EQ(dir(s_), antes);
  EXPECT_EQ(registros.contar(Nivel::depuracion, "lindero::udp", "rebinding "), 1u);
}

// Apagado mientras una tarea espera para leer: la espera despierta sin nada
// que leer, nota el apagado, reasocia y recibe por el nuevo.
TEST_P(SocketPorDebajo, ApagadoMientrasSeEsperaParaLeer) {
  std::optional<tavro::Resultado<std::string>> recibido;
  kit::lanzar(rt_.ejecutor(), [](udp::SocketCompartido s, std::optional<tavro::Resultado<std::string>>& r)
                                  -> kit::Tarea<void> { r.emplace(co_await recibir_texto(std::move(s))); }(s_, recibido));
  (void)rt_.bloquear(kit::dormir(10ms));
  ::shutdown(static_cast<int>(s_->nativo()), SHUT_RDWR);
  // Lo que llegue antes de la reasociación se lo queda el viejo: se repite.
  for (int i = 0; i < 1000 && !recibido; ++i) {
    (void)enviar_texto(*par_, dir(s_), "tras apagarlo");
    (void)rt_.bloquear(kit::dormir(5ms));
  }
  ASSERT_TRUE(recibido);
  ASSERT_TRUE(recibido->ok()) << recibido->error().texto();
  EXPECT_EQ(**recibido, "tras apagarlo");
}

// El descriptor sustituido por otra cosa (que ya no es un socket UDP
// asociado): la recepción da «not connected», se marca roto y se reasocia.
TEST_P(SocketPorDebajo, UnDescriptorSustituidoSeReasociaAlRecibir) {
  const auto antes = dir(s_);
  const int otro = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(otro, 0);
  ASSERT_GE(::dup2(otro, static_cast<int>(s_->nativo())), 0);
  ::close(otro);
  std::vector<std::uint8_t> bufer(100);
  auto r = s_->recibir(bufer);
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(dir(s_), antes);
  ASSERT_TRUE(*enviar_texto(*par_, antes, "al nuevo"));
  auto x = recibir_con_tope(rt_, s_);
  ASSERT_TRUE(x && x->ok());
  EXPECT_EQ(**x, "al nuevo");
}

INSTANTIATE_TEST_SUITE_P(Familias, SocketPorDebajo, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "IPv6" : "IPv4"; });

}  // namespace
}  // namespace lindero::pruebas
