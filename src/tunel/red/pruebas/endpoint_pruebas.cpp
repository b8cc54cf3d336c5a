/*
 * Opens transport endpoints on a real runtime and checks what comes back: the bound ports, the
 * relay and discovery settings that were kept, the error for a busy port, and a loopback
 * connection between two endpoints. The fixture owns the runtime, and each test drives the opening
 * coroutine to its end with bloquear before it looks at the result. Each endpoint gets a fresh
 * random key, so the two that talk have different identities.
 */
#include <gtest/gtest.h>

#include <asio/ip/udp.hpp>

#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "nexo/grupos.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/textos_fijos.hpp"
#include "tunel/red/endpoint.hpp"

namespace tavro::red {
namespace {

Secreto llave() {
  Secreto s(32);
  bytes_al_azar(s.bytes());
  return s;
}

class AbrirEndpoint : public ::testing::Test {
 protected:
  AbrirEndpoint() : rt_(std::move(kit::crear_runtime().valor())) {}
  kit::Runtime rt_;
};

TEST_F(AbrirEndpoint, PuertoCeroSinRelaysNiDescubrimiento) {
  auto e = rt_.bloquear(abrir_endpoint({ModoRelay::ninguno(), false}, textos::ALPN_DATOS, llave(), 0));
  ASSERT_TRUE(e.ok()) << e.error().texto();
  ASSERT_FALSE(e->puertos().empty());
  // Port 0 lets the system choose, so the list must hold the ports really bound, not the 0 passed
  // in.
  for (auto p : e->puertos()) EXPECT_NE(p, 0);
  EXPECT_EQ(e->relay(), nexo::ModoRelay::ninguno());
  EXPECT_FALSE(e->descubrimiento());
  EXPECT_FALSE(e->tiene_relay());
}

TEST_F(AbrirEndpoint, LosAjustesDeRelayYDescubrimientoSeGuardanSinRepetidos) {
  auto e = rt_.bloquear(abrir_endpoint(
      {ModoRelay::propios({"https://r1.example/", "https://r2.example/", "https://r1.example/"}), true},
      textos::ALPN_UNIRSE, llave(), 0));
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->relay().tipo, nexo::ModoRelay::Tipo::propios);
  // Three URLs go in with r1 twice; two come out, in order of first appearance.
  EXPECT_EQ(e->relay().urls, (std::vector<std::string>{"https://r1.example/", "https://r2.example/"}));
  EXPECT_TRUE(e->descubrimiento());
}

TEST_F(AbrirEndpoint, UnPuertoOcupadoFallaConElContextoYElMensajeDelTransporte) {
  // The socket stays open until the test ends, which keeps the port taken while the endpoint tries
  // to bind it.
  asio::ip::udp::socket ocupado(rt_.contexto(), asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
  const auto puerto = ocupado.local_endpoint().port();
  auto e = rt_.bloquear(abrir_endpoint({ModoRelay::ninguno(), false}, textos::ALPN_DATOS, llave(), puerto));
  ASSERT_FALSE(e.ok());
  const auto texto = e.error().texto();
  EXPECT_EQ(e.error().externo().texto, "no se pudo abrir el endpoint de nexo");
  EXPECT_NE(texto.find("no se pudo asociar el puerto UDP " + std::to_string(puerto)), std::string::npos) << texto;
}

TEST_F(AbrirEndpoint, DosEndpointsSeHablanEnElGrupoHibrido) {
  auto a = rt_.bloquear(abrir_endpoint({ModoRelay::ninguno(), false}, textos::ALPN_DATOS, llave(), 0));
  auto b = rt_.bloquear(abrir_endpoint({ModoRelay::ninguno(), false}, textos::ALPN_DATOS, llave(), 0));
  ASSERT_TRUE(a.ok() && b.ok());
  // The accepting side is launched first because the handshake needs both ends moving. The
  // endpoint goes in as a parameter, not a capture: the lambda is a temporary and its captures
  // would be gone when the coroutine resumes.
  kit::lanzar(rt_.ejecutor(), [](nexo::Endpoint& s) -> kit::Tarea<void> {
    if (auto i = co_await s.aceptar()) {
      auto c = i->aceptar();
      if (c) (void)co_await c->handshake();
      (void)co_await kit::dormir(std::chrono::milliseconds(50));
    }
  }(*b));
  // With relays and discovery off, this loopback hint is what tells the caller where the other
  // endpoint listens.
  std::vector<nexo::Direccion> pistas{nexo::Direccion(asio::ip::make_address("127.0.0.1"), b->puertos()[0])};
  auto c = rt_.bloquear(a->conectar(b->id(), pistas));
  ASSERT_TRUE(c.ok()) << c.error().texto();
  EXPECT_EQ(c->grupo(), std::optional<std::uint16_t>(nexo::GRUPO_X25519MLKEM768));
  EXPECT_EQ(c->alpn(), "tavro/datos/2");
}

}  // namespace
}  // namespace tavro::red
