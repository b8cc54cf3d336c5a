// El bucle principal con el monitor: el estado entero otra vez cuando se
// perdieron novedades, y las señales de parada y de recarga.

#include "tunel/red/pruebas/paquetes.hpp"
#include "tunel/red/pruebas/red_en_memoria.hpp"

namespace tavro::red {
namespace {

using namespace prueba;
using identidad::TipoDeclaracion;

// SetUp only creates the machine and does not start it, because each test does so in its own way:
// the first with arrancar and the second by launching proceso_de_red with its own channels.
class Bucle : public RedEnMemoria {
 protected:
  void SetUp() override { a = &nuevo(10, "pc", ip(10, 8, 0, 1)); }
  Equipo* a = nullptr;
};

TEST_F(Bucle, SiSePierdenNovedadesElMonitorRecibeTodoElEstado) {
  arrancar(*a, estado({certificado(*a)}));
  // 300 lotes de golpe, sin que el bucle corra entre medias: su receptor se
  // queda atrás más de 256 novedades.
  constexpr int N = 300;
  // One batch per certificate, because novelties are counted by batch: all 300 in a single one
  // would not leave the receiver behind.
  for (int i = 0; i < N; ++i) {
    auto m = red.miembro(llaves(static_cast<std::uint16_t>(500 + i)), "e" + std::to_string(i));
    ASSERT_TRUE(a->ctx->almacen->aplicar_lote({firmar(TipoDeclaracion::miembro, m, red.raiz)},
                                              OrigenLote::de_equipo(a->id())));
  }
  const std::size_t vivas = a->ctx->almacen->con_estado(
      [](const identidad::EstadoRed& e) { return e.declaraciones_vigentes().size(); });
  // The 300 new certificates, the network document and the machine's own certificate: 302.
  ASSERT_EQ(vivas, static_cast<std::size_t>(N + 2));
  std::vector<proto::Lote> lotes;
  std::size_t mayor = 0;
  ASSERT_TRUE(esperar([&] {
    for (auto& av : avisos(*a))
      if (auto* l = av.aviso.si<proto::TipoAviso::Lote>()) {
        // The length is measured before the next line moves the batch out of the notice.
        mayor = std::max(mayor, l->largo());
        lotes.push_back(std::move(*l));
      }
    // El reenvío entero es el lote que trae el documento de la red.
    for (const auto& l : lotes)
      if (!l.declaraciones.empty() && l.declaraciones.front() == red.doc()) return true;
    return false;
  })) << "no llegó el estado entero";
  std::size_t reenviadas = 0;
  bool empezado = false;
  for (const auto& l : lotes) {
    // Batches ahead of the one that opens with the document may be ordinary novelties, so the
    // count starts at that one.
    if (!l.declaraciones.empty() && l.declaraciones.front() == red.doc()) empezado = true;
    if (empezado) reenviadas += l.declaraciones.size();
  }
  EXPECT_GE(reenviadas, vivas);
  EXPECT_LE(mayor, 131072u + 8192u) << "los lotes van partidos";
}

class SenalesEnMemoria final : public SenalesDeParada {
 public:
  explicit SenalesEnMemoria(kit::Receptor<Senal> r) : r_(std::move(r)) {}
  kit::Tarea<Senal> esperar() override {
    auto s = co_await r_.recibir();
    // A cancelled wait or a closed queue counts as a stop, since no further signal could arrive.
    if (s.cancelada() || !*s) co_return Senal::parada;
    co_return **s;
  }

 private:
  kit::Receptor<Senal> r_;
};

TEST_F(Bucle, UnaRecargaNoHaceNadaYUnaParadaTerminaConExito) {
  auto [stx, srx] = kit::cola<SenalesDeParada::Senal>(4);
  // otx stays alive until the test ends. If it were dropped, the closed order channel would also
  // end the loop, and that could not be told apart from the stop signal.
  auto [otx, orx] = kit::cola<proto::Orden>(4);
  auto [atx, arx] = kit::cola<proto::Aviso>(64);
  InicioRedValidado inicio{{ModoRelay::ninguno(), false}, a->puerto, "tavro0", {}, estado({certificado(*a)}),
                           Secreto(a->llaves.semilla), true};
  auto tun = std::make_shared<ConductoEnMemoria>();
  ExtremosRed x{tun, std::make_unique<ViaEnMemoria>(std::move(orx), std::move(atx)),
                std::make_unique<SenalesEnMemoria>(std::move(srx))};
  auto [ftx, frx] = kit::ranura<Hecho>();
  // The lambda captures nothing and takes everything by value: its parameters are kept in the
  // coroutine frame, whereas captures would die with the temporary lambda while the coroutine is
  // still suspended.
  kit::lanzar(rt_.ejecutor(), [](InicioRedValidado i, ExtremosRed x, OpcionesRed o,
                                 kit::RanuraEmisor<Hecho> fin) -> kit::Tarea<void> {
    fin.enviar(co_await proceso_de_red(std::move(i), std::move(x), std::move(o)));
  }(std::move(inicio), std::move(x), OpcionesRed{tiempos, {}, &reloj_en_T(), {}}, std::move(ftx)));
  dormir(50ms);
  ASSERT_EQ(stx.intentar_enviar(SenalesDeParada::Senal::recarga), kit::Envio::enviado);
  dormir(50ms);
  EXPECT_FALSE(frx.intentar()) << "una recarga no para el proceso";
  ASSERT_EQ(stx.intentar_enviar(SenalesDeParada::Senal::parada), kit::Envio::enviado);
  std::optional<Hecho> fin;
  ASSERT_TRUE(esperar([&] {
    if (auto r = frx.intentar(); r && *r) fin = std::move(**r);
    return fin.has_value();
  }));
  EXPECT_TRUE(fin->ok());
}

}  // namespace
}  // namespace tavro::red
