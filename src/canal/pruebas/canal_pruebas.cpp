/*
 * Exercises the framed channel over a real pipe pair, with the runtime driven from the test
 * thread. One end is normally a Canal and the other a raw pipe, so tests can send well-formed
 * messages through EscritorCanal or arbitrary bytes directly. Three outcomes are told apart on
 * receipt: a message, an error for a frame that does not decode, and an empty optional for the end
 * of the channel. Captured log lines show which endings produce a warning.
 */
#include <gtest/gtest.h>

#include "canal/canal.hpp"
#include "comun.hpp"
#include "kit/plazo.hpp"

namespace tavro::canal {
namespace {

using namespace std::chrono_literals;
using prueba::Captura;

// Un `Aviso` de justo `largo` bytes codificados: un `Fallido` con relleno.
proto::Aviso aviso_de(std::size_t largo) {
  // The 5 bytes of overhead hold only while the padding is between 2^21 and 2^28 - 1 bytes long.
  // For 16777216 the padding is 16777211, and 1 + 4 + 16777211 gives the requested size. A largo
  // below 5 would wrap around.
  proto::Aviso a;
  // La etiqueta ocupa 1 byte y el largo del campo, 4 (por debajo de 2^28).
  a.aviso.poner<proto::TipoAviso::Fallido>(proto::Bytes(largo - 5, 0x61));
  return a;
}

class Canal_ : public prueba::ConTuberia {
 protected:
  // El extremo del lanzador como `Canal`; el del proceso de red, en crudo.
  void SetUp() override {
    ConTuberia::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // nuevo_par could use a runtime that was never created.
    if (HasFatalFailure()) return;
    nuevo_par();
  }
  void nuevo_par() {
    lanzador_.reset();
    crudo_.reset();
    // The first call uses the handles ConTuberia created. They are moved out below, so a later
    // call within the same test has to create its own pair.
    if (!servidor_.valido()) {
      auto par = windows::crear_par_de_tuberias();
      ASSERT_TRUE(par.ok());
      servidor_ = std::move(par->servidor);
      cliente_ = std::move(par->cliente);
    }
    auto c = desde_servidor(ejecutor(), std::move(servidor_));
    ASSERT_TRUE(c.ok()) << c.error().texto();
    lanzador_.emplace(std::move(c).valor());
    auto t = TuberiaAsincrona::registrar(ejecutor(), std::move(cliente_));
    ASSERT_TRUE(t.ok());
    crudo_ = std::move(t).valor();
    // Each pair starts with an empty log, so lines from an earlier case cannot satisfy or break a
    // later check.
    Captura::del_proceso().limpiar();
  }
  void escribir_crudo(proto::Bytes bytes) {
    ASSERT_TRUE(bloquear(crudo_->escribir_todo(bytes)).ok());
  }
  Resultado<std::optional<proto::Aviso>> recibir() {
    return bloquear([](Canal& c) -> kit::Tarea<Resultado<std::optional<proto::Aviso>>> {
      // The deadline turns a lost message into a failed assertion instead of a hung test.
      auto r = co_await kit::con_plazo(30s, recibir_aviso(c.tramas));
      if (!r) co_return Error::mensaje("nada en 30 s");
      co_return std::move(*r);
    }(*lanzador_));
  }

  std::optional<Canal> lanzador_;
  std::shared_ptr<TuberiaAsincrona> crudo_;
};

TEST_F(Canal_, TramaDeJustoElTopeYUnaDeMas) {
  const auto justo = aviso_de(TOPE_TRAMA);
  // Confirms the arithmetic in aviso_de first; otherwise the frame might not sit exactly on the
  // limit.
  ASSERT_EQ(justo.largo(), TOPE_TRAMA);
  EscritorCanal escritor(crudo_);
  // The lambda captures nothing because its temporary dies at the end of this statement while the
  // coroutine may still be running. The references it takes point to locals that outlive the send.
  kit::lanzar(ejecutor(), [](EscritorCanal& e, const proto::Aviso& a) -> kit::Tarea<void> {
    (void)co_await e.enviar(a);
  }(escritor, justo));
  auto r = recibir();
  ASSERT_TRUE(r.ok()) << r.error().texto();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->aviso.de<proto::TipoAviso::Fallido>().size(), TOPE_TRAMA - 5);

  // Uno más: la tarea lectora avisa y termina sin leer el cuerpo.
  const auto de_mas = aviso_de(TOPE_TRAMA + 1);
  kit::lanzar(ejecutor(), [](EscritorCanal& e, const proto::Aviso& a) -> kit::Tarea<void> {
    (void)co_await e.enviar(a);
  }(escritor, de_mas));
  auto fin = recibir();
  ASSERT_TRUE(fin.ok());
  // The end arrives as a successful result without a value, not as an error; the reason appears
  // only in the log.
  EXPECT_FALSE(fin->has_value());
  EXPECT_TRUE(Captura::del_proceso().contiene(
      "monitor WARN tavro::canal: canal interno: trama demasiado grande (16777217 bytes; el tope es 16777216)\n"));
}

TEST_F(Canal_, UnaTramaVaciaEsUnMensajeSinVariante) {
  escribir_crudo({0, 0, 0, 0});
  auto r = recibir();
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r->has_value());
  EXPECT_FALSE((*r)->aviso.puesto());
}

TEST_F(Canal_, LasTramasLleganEnOrdenYLuegoElFinal) {
  // Diecisiete sin que nadie reciba: la cola se llena y la tarea lectora
  // espera; ninguna se pierde y el cierre entre tramas no avisa de nada.
  EscritorCanal escritor(crudo_);
  bloquear([](EscritorCanal& e) -> kit::Tarea<void> {
    for (std::uint64_t i = 1; i <= 17; ++i) {
      proto::Aviso a;
      a.aviso.poner<proto::TipoAviso::Pong>().id = i;
      EXPECT_TRUE((co_await e.enviar(a)).ok());
    }
  }(escritor));
  // Closed before anything is received, so the loop below also proves that frames already sent
  // survive the close.
  crudo_->cerrar();
  for (std::uint64_t i = 1; i <= 17; ++i) {
    auto r = recibir();
    ASSERT_TRUE(r.ok() && r->has_value()) << i;
    EXPECT_EQ((*r)->aviso.de<proto::TipoAviso::Pong>().id, i);
  }
  auto fin = recibir();
  ASSERT_TRUE(fin.ok());
  EXPECT_FALSE(fin->has_value());
  EXPECT_TRUE(Captura::del_proceso().lineas().empty());
}

TEST_F(Canal_, CierreAMediaTrama) {
  struct Caso {
    const char* nombre;
    proto::Bytes bytes;
    bool avisa;
  };
  // The first case ends inside the 4-byte length and counts as a quiet end. The second announces 9
  // bytes and delivers 3, so the loss is logged. The receiver sees the same empty optional in
  // both.
  const Caso casos[] = {
      {"dentro_del_largo", {0, 0}, false},
      {"dentro_del_cuerpo", {0, 0, 0, 9, 1, 2, 3}, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Every case closes its pipe, so the next one needs a fresh pair.
    nuevo_par();
    escribir_crudo(c.bytes);
    crudo_->cerrar();
    auto fin = recibir();
    ASSERT_TRUE(fin.ok());
    EXPECT_FALSE(fin->has_value());
    const auto lineas = Captura::del_proceso().lineas();
    if (c.avisa) {
      ASSERT_EQ(lineas.size(), 1u);
      EXPECT_TRUE(lineas[0].starts_with("monitor WARN tavro::canal: canal interno: ")) << lineas[0];
    } else {
      EXPECT_TRUE(lineas.empty());
    }
  }
}

TEST_F(Canal_, UnaTramaMalCodificadaNoCierraElCanal) {
  // The announced length, 2, matches the bytes sent, so the frame boundary is intact and only the
  // content is undecodable. That is why the reader can find the next frame.
  escribir_crudo({0, 0, 0, 2, 0xFF, 0xFF});
  proto::Aviso bueno;
  bueno.aviso.poner<proto::TipoAviso::Valor>(true);
  EscritorCanal escritor(crudo_);
  ASSERT_TRUE(bloquear(escritor.enviar(bueno)).ok());
  auto malo = recibir();
  ASSERT_FALSE(malo.ok());
  EXPECT_EQ(malo.error().externo().texto, "mensaje interno mal codificado");
  auto r = recibir();
  ASSERT_TRUE(r.ok() && r->has_value());
  EXPECT_TRUE((*r)->aviso.de<proto::TipoAviso::Valor>());
}

TEST_F(Canal_, EnviarConElOtroLadoCerradoFallaCadaVez) {
  crudo_->cerrar();
  crudo_.reset();
  proto::Orden o;
  o.orden.poner<proto::TipoOrden::PideSituacion>(7);
  // The second attempt checks that the error is repeated once the channel is known to be broken.
  for (int vez = 0; vez < 2; ++vez) {
    auto r = bloquear(enviar_orden(lanzador_->escritor, o));
    ASSERT_FALSE(r.ok()) << vez;
    EXPECT_EQ(r.error().externo().texto, "el canal interno está cerrado");
  }
}

TEST_F(Canal_, CerrarElCanalLoVeElOtroLado) {
  lanzador_->cerrar();
  std::array<std::uint8_t, 4> b{};
  auto r = bloquear(crudo_->leer(b));
  ASSERT_TRUE(r.ok());
  // A successful read of 0 bytes is how the raw end sees the close.
  EXPECT_EQ(*r, 0u);
}

TEST_F(Canal_, OrdenesYAvisosEnLosDosSentidos) {
  // Replaces the fixture's raw end with a second Canal, so both ends of this pair encode and
  // decode.
  lanzador_.reset();
  crudo_.reset();
  auto par = windows::crear_par_de_tuberias();
  ASSERT_TRUE(par.ok());
  auto l = desde_servidor(ejecutor(), std::move(par->servidor));
  ASSERT_TRUE(l.ok());
  lanzador_.emplace(std::move(l).valor());
  auto red = desde_handle(ejecutor(), std::move(par->cliente));
  ASSERT_TRUE(red.ok());
  proto::Orden o;
  o.orden.poner<proto::TipoOrden::Ping>().id = 41;
  proto::Aviso a;
  a.aviso.poner<proto::TipoAviso::Pong>().id = 42;
  // Both messages are sent before either is received, so each direction has to hold its own
  // without disturbing the other.
  ASSERT_TRUE(bloquear(enviar_orden(lanzador_->escritor, o)).ok());
  ASSERT_TRUE(bloquear(enviar_aviso(red->escritor, a)).ok());
  auto orden = bloquear(recibir_orden(red->tramas));
  ASSERT_TRUE(orden.ok() && orden->has_value());
  EXPECT_EQ((*orden)->orden.de<proto::TipoOrden::Ping>().id, 41u);
  auto aviso = recibir();
  ASSERT_TRUE(aviso.ok() && aviso->has_value());
  EXPECT_EQ((*aviso)->aviso.de<proto::TipoAviso::Pong>().id, 42u);
}

}  // namespace
}  // namespace tavro::canal
