// El socket del sistema cambiado o apagado por debajo del objeto: Linux.

#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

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
// asociado): la recepción, de uno o de varios, da «not connected», se marca
// roto y se reasocia dentro de la misma llamada, que vuelve sin nada.
TEST_P(SocketPorDebajo, UnDescriptorSustituidoSeReasociaAlRecibir) {
  struct Caso {
    const char* nombre;
    bool varios;
  };
  for (const auto caso : {Caso{"recibir", false}, Caso{"recibir_varios", true}}) {
    SCOPED_TRACE(caso.nombre);
    Registros registros;
    const auto antes = dir(s_);
    const int otro = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(otro, 0);
    ASSERT_GE(::dup2(otro, static_cast<int>(s_->nativo())), 0);
    ::close(otro);
    std::vector<std::uint8_t> bufer(200);
    std::vector<udp::Recepcion> recepciones(2);
    if (caso.varios) {
      auto r = s_->recibir_varios(bufer, recepciones);
      ASSERT_TRUE(r.ok()) << r.error().texto();
      EXPECT_EQ(*r, 0u);
    } else {
      auto r = s_->recibir(bufer);
      ASSERT_TRUE(r.ok()) << r.error().texto();
      EXPECT_FALSE(*r);
    }
    EXPECT_EQ(registros.contar(Nivel::depuracion, "lindero::udp", "rebinding "), 1u);
    EXPECT_EQ(dir(s_), antes);
    ASSERT_TRUE(*enviar_texto(*par_, antes, "al nuevo"));
    auto x = recibir_con_tope(rt_, s_);
    ASSERT_TRUE(x && x->ok());
    EXPECT_EQ(**x, "al nuevo");
  }
}

// Lo que ocupa la cola de recepción del socket (en bytes del sistema).
std::uint32_t en_cola(const udp::SocketUdp& s) {
  std::uint32_t m[SK_MEMINFO_VARS] = {};
  socklen_t largo = sizeof m;
  if (::getsockopt(static_cast<int>(s.nativo()), SOL_SOCKET, SO_MEMINFO, m, &largo) != 0) return 0;
  return m[SK_MEMINFO_RMEM_ALLOC];
}

// Hasta que la cola ocupe al menos `bytes`, con un tope (no mide tiempos).
bool esperar_cola(kit::Runtime& rt, const udp::SocketUdp& s, std::uint32_t bytes) {
  for (int i = 0; i < 2000; ++i) {
    if (en_cola(s) >= bytes) return true;
    (void)rt.bloquear(kit::dormir(5ms));
  }
  return false;
}

// Lo encolado llega en una sola llamada, en orden y con sus orígenes, y la
// tanda corta es la que vació el socket. Tras una tanda, sea corta o llena,
// la espera siguiente ve lo que ya estaba en la cola: quien lee puede volver
// a esperar sin leer hasta que no quede nada.
TEST_P(SocketPorDebajo, LoEncoladoEnUnaLlamadaYLaEsperaVeLoQueQuedo) {
  auto tercero = udp::enlazar(rt_.ejecutor(), local_de(GetParam())).valor();
  const auto texto = [](char c) { return std::string(100, c); };
  // Lo que ocupa en la cola un datagrama de esos: la medida para saber,
  // sin leerlos, cuándo están todos.
  ASSERT_TRUE(*enviar_texto(*par_, dir(s_), texto('0')));
  ASSERT_TRUE(esperar_cola(rt_, *s_, 1));
  const auto uno = en_cola(*s_);
  ASSERT_TRUE(recibir_con_tope(rt_, s_));
  ASSERT_EQ(en_cola(*s_), 0u);

  std::vector<std::uint8_t> bufer(4 * 1000);
  std::vector<udp::Recepcion> recepciones(4);
  const auto leer = [&](std::size_t cuantas) {
    auto n = s_->recibir_varios(std::span(bufer).first(cuantas * 1000), std::span(recepciones).first(cuantas));
    EXPECT_TRUE(n.ok()) << n.error().texto();
    std::vector<std::pair<std::string, udp::Direccion>> leidos;
    for (std::size_t i = 0; n.ok() && i < *n; ++i)
      leidos.emplace_back(std::string(reinterpret_cast<const char*>(bufer.data()) + i * 1000, recepciones[i].largo),
                          recepciones[i].origen);
    return leidos;
  };
  using Leidos = std::vector<std::pair<std::string, udp::Direccion>>;

  ASSERT_TRUE(*enviar_texto(*par_, dir(s_), texto('a')));
  ASSERT_TRUE(*enviar_texto(*tercero, dir(s_), texto('b')));
  ASSERT_TRUE(*enviar_texto(*par_, dir(s_), texto('c')));
  ASSERT_TRUE(esperar_cola(rt_, *s_, 3 * uno));
  EXPECT_EQ(leer(4), (Leidos{{texto('a'), dir(par_)}, {texto('b'), dir(tercero)}, {texto('c'), dir(par_)}}));

  ASSERT_TRUE(*enviar_texto(*par_, dir(s_), texto('d')));
  ASSERT_TRUE(*enviar_texto(*par_, dir(s_), texto('e')));
  ASSERT_TRUE(esperar_cola(rt_, *s_, 2 * uno));
  // Tras la tanda corta de antes, y tras una llena ahora.
  for (const char c : {'d', 'e'}) {
    auto w = rt_.bloquear(kit::con_plazo(10s, s_->esperar_lectura()));
    ASSERT_TRUE(w) << "la espera no vio lo que ya estaba en la cola antes de '" << c << "'";
    ASSERT_TRUE(w->ok()) << w->error().texto();
    EXPECT_EQ(leer(1), (Leidos{{texto(c), dir(par_)}}));
  }
  EXPECT_TRUE(leer(4).empty());
}

INSTANTIATE_TEST_SUITE_P(Familias, SocketPorDebajo, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "IPv6" : "IPv4"; });

}  // namespace
}  // namespace lindero::pruebas
