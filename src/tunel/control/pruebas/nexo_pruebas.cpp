// El plano de control sobre enlaces de nexo de verdad, en loopback y en un
// proceso: un miembro reconcilia con otro y le pide un eco por una conexión
// QUIC, y los límites de lectura son los del transporte.

#include <asio/ip/address.hpp>

#include "comun.hpp"
#include "kit/plazo.hpp"
#include "nexo/endpoint.hpp"
#include "tunel/control/conexion_nexo.hpp"
#include "tunel/control/mensajes.hpp"
#include "tunel/control/pedir.hpp"
#include "tunel/control/reconciliar.hpp"

namespace tavro::control::pruebas {
namespace {

constexpr const char* ALPN = "tavro/prueba-control/1";

nexo::Ajustes ajustes(const Llaves& l) {
  nexo::Ajustes a;
  a.semilla = Secreto(std::span<const std::uint8_t>(l.semilla));
  a.alpn = ALPN;
  a.relay = nexo::ModoRelay::ninguno();
  return a;
}

// Lo que hace el lector de mensajes del proceso de red con cada stream que
// abre el par: leerlo entero, atenderlo y contestar en el mismo stream.
kit::Tarea<void> servir(Plano plano, Id par, nexo::Conexion conexion, Conexion de_control) {
  for (;;) {
    auto stream = co_await conexion.aceptar_bidi();
    if (!stream.ok()) co_return;
    kit::lanzar(co_await asio::this_coro::executor,
                [](Plano p, Id de, Conexion c, nexo::StreamBidi s) -> kit::Tarea<void> {
                  auto bytes = co_await kit::con_plazo(PLAZO_RESPUESTA, s.recepcion.leer_hasta_el_final(MAX_MENSAJE));
                  if (!bytes || !bytes->ok()) co_return;
                  auto respuesta = co_await atender_bytes(p, de, c, std::move(**bytes));
                  if (respuesta.ok() && respuesta->has_value()) (void)co_await responder(s.envio, **respuesta);
                }(plano, par, de_control, std::move(*stream)));
  }
}

class SobreNexo : public ::testing::Test {
 protected:
  SobreNexo() : rt_(std::move(kit::crear_runtime().valor())) {}

  template <class T>
  T correr(kit::Tarea<T> t) {
    auto r = rt_.bloquear(kit::con_plazo(60s, std::move(t)));
    if (!r) {
      ADD_FAILURE() << "la prueba no terminó a tiempo";
      std::abort();
    }
    return std::move(*r);
  }
  void correr(kit::Tarea<void> t) {
    if (!rt_.bloquear(kit::con_plazo(60s, std::move(t)))) {
      ADD_FAILURE() << "la prueba no terminó a tiempo";
      std::abort();
    }
  }

  kit::Runtime rt_;
  RedDePrueba red;
};

TEST_F(SobreNexo, ReconciliacionYEcoPorUnEnlaceQuic) {
  std::vector<proto::Firmado> certs;
  for (std::uint16_t i = 0; i < 300; ++i) certs.push_back(certificado(red, llaves(100 + i), "pc" + std::to_string(i)));
  const auto la = llaves(2), lb = llaves(3);
  auto ea = std::make_shared<EntornoModelo>(rt_.ejecutor(), estado_con(red, {}), la.semilla, 1, T);
  auto eb = std::make_shared<EntornoModelo>(rt_.ejecutor(), estado_con(red, certs), lb.semilla, 2, T);
  auto a = std::make_shared<PlanoControl>(ea);
  auto b = std::make_shared<PlanoControl>(eb);
  eb->info.politica = 5;

  auto na = nexo::Endpoint::abrir(rt_.ejecutor(), ajustes(la));
  auto nb = nexo::Endpoint::abrir(rt_.ejecutor(), ajustes(lb));
  ASSERT_TRUE(na.ok() && nb.ok());
  // b acepta y sirve; a llama.
  kit::lanzar(rt_.ejecutor(), [](nexo::Endpoint& e, Plano p, Id de) -> kit::Tarea<void> {
    auto entrante = co_await e.aceptar();
    if (!entrante) co_return;
    auto c = entrante->aceptar();
    if (!c.ok() || !(co_await c->handshake()).ok()) co_return;
    auto propia = std::make_shared<ConexionNexo>(co_await asio::this_coro::executor, *c);
    co_await servir(p, de, *c, propia);
  }(*nb, b, la.publica));
  std::vector<nexo::Direccion> pistas;
  pistas.push_back(nexo::Direccion(asio::ip::make_address("127.0.0.1"), nb->puertos().at(0)));
  auto c = correr(na->conectar(lb.publica, std::move(pistas)));
  ASSERT_TRUE(c.ok()) << c.error().texto();
  auto hacia_b = std::make_shared<ConexionNexo>(rt_.ejecutor(), *c);

  correr(reconciliar(a, lb.publica, hacia_b));
  EXPECT_EQ(ea->hojas_merkle()->raiz(), eb->hojas_merkle()->raiz());
  ASSERT_EQ(ea->lotes.size(), 1u);
  EXPECT_EQ(ea->estado.miembros().size(), 300u);

  auto eco = correr(pedir(hacia_b, 99));
  ASSERT_TRUE(eco.ok()) << eco.error().texto();
  EXPECT_EQ(eco->info->politica, 5u);
  EXPECT_FALSE(eco->relay);
  EXPECT_GT(eco->tiempo.count(), 0);

  // Un mensaje de un solo sentido llega y se atiende.
  proto::Mensaje lote;
  lote.mensaje.poner<proto::TipoMensaje::Lote>().declaraciones = {certificado(red, llaves(900), "tarde")};
  hacia_b->enviar_mensaje(lote);
  correr([](std::shared_ptr<EntornoModelo> e) -> kit::Tarea<void> {
    while (e->lotes.empty()) (void)co_await kit::dormir(5ms);
  }(eb));
  EXPECT_NE(eb->estado.miembro_vigente(llaves(900).publica, T), nullptr);
  na->cerrar();
  nb->cerrar();
}

}  // namespace
}  // namespace tavro::control::pruebas
