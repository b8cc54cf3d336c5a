#include <asio/ip/udp.hpp>

#include "comun.hpp"

namespace nexo::pruebas {
namespace {

using Cierre = ConRuntime;

TEST_F(Cierre, ElCodigoYElMotivoLleganAlOtro) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  auto par = correr(conectar_par(a, b));
  ASSERT_TRUE(par.cliente.ok() && par.servidor.ok());
  par.cliente->cerrar(7, "sin uso");
  const auto visto = *correr(par.servidor->cerrada(), 10s);
  EXPECT_EQ(visto.tipo, MotivoCierre::Tipo::aplicacion_remota);
  EXPECT_EQ(visto.codigo, 7u);
  EXPECT_EQ(visto.motivo, "sin uso");
  const auto propio = par.cliente->motivo_cierre();
  ASSERT_TRUE(propio);
  EXPECT_EQ(propio->tipo, MotivoCierre::Tipo::aplicacion_local);
  EXPECT_EQ(propio->texto(), "cerrada aquí con el código 7 «sin uso»");
  // Cerrada, las operaciones fallan en lugar de esperar.
  EXPECT_FALSE(correr(par.servidor->aceptar_bidi()).ok());
  EXPECT_FALSE(par.cliente->enviar_datagrama(std::vector<std::uint8_t>(10)).ok());
}

TEST_F(Cierre, SoltarLaUltimaCopiaCierraLaConexionEnElOtro) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  auto par = correr(conectar_par(a, b));
  ASSERT_TRUE(par.cliente.ok() && par.servidor.ok());
  {
    auto copia = *par.cliente;
    auto stream = correr(copia.abrir_bidi());
    ASSERT_TRUE(stream.ok());
    par.cliente = tavro::Error::mensaje("soltada");
    // El stream aún mantiene viva la conexión.
    EXPECT_FALSE(par.servidor->motivo_cierre());
  }
  const auto visto = *correr(par.servidor->cerrada(), 10s);
  EXPECT_EQ(visto.tipo, MotivoCierre::Tipo::aplicacion_remota);
  EXPECT_EQ(visto.codigo, 0u);
}

TEST_F(Cierre, SiLosDosCierranALaVezNoSeContestanSinFin) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  auto par = correr(conectar_par(a, b));
  ASSERT_TRUE(par.cliente.ok() && par.servidor.ok());
  par.cliente->cerrar(1, "");
  par.servidor->cerrar(2, "");
  // Cerrando los dos, el cierre que llega a cada uno pide reenviar el suyo.
  // Sin freno, siempre habría un paquete por leer y el runtime no pararía.
  int vueltas = 0;
  while (vueltas < 10000 && rt_.contexto().poll_one() > 0) ++vueltas;
  EXPECT_LT(vueltas, 10000);
  // Cada uno se queda con su propio cierre.
  EXPECT_EQ(par.cliente->motivo_cierre()->codigo, 1u);
  EXPECT_EQ(par.servidor->motivo_cierre()->codigo, 2u);
}

// Un intermediario UDP en loopback que se puede cortar: el otro deja de oír
// sin que nadie cierre nada.
class Intermediario {
 public:
  Intermediario(const kit::Ejecutor& ex, Direccion destino)
      : s_(ex, Direccion(asio::ip::make_address("127.0.0.1"), 0)), destino_(destino) {
    kit::lanzar(ex, bucle());
  }
  ~Intermediario() { s_.close(); }
  Direccion direccion() const { return s_.local_endpoint(); }
  void cortar() { cortado_ = true; }

 private:
  kit::Tarea<void> bucle() {
    std::vector<std::uint8_t> b(65536);
    for (;;) {
      Direccion origen;
      asio::error_code ec;
      const auto n = co_await s_.async_receive_from(asio::buffer(b), origen, asio::redirect_error(asio::use_awaitable, ec));
      if (ec == asio::error::operation_aborted || !s_.is_open()) co_return;
      if (ec || cortado_) continue;
      if (origen != destino_) cliente_ = origen;
      s_.send_to(asio::buffer(b.data(), n), origen == destino_ ? cliente_ : destino_, 0, ec);
    }
  }
  asio::ip::udp::socket s_;
  Direccion destino_, cliente_;
  bool cortado_ = false;
};

TEST_F(Cierre, ElPlazoDeInactividadCierraCuandoElOtroCalla) {
  auto ac = ajustes();
  ac.inactividad = 600ms;
  ac.latido = 0ms;
  auto as = ajustes();
  as.inactividad = 600ms;
  as.latido = 0ms;
  auto a = abrir(std::move(ac));
  auto b = abrir(std::move(as));
  Intermediario medio(rt_.ejecutor(), en_loopback(b));
  kit::lanzar(rt_.ejecutor(), [](Endpoint& s) -> kit::Tarea<void> { (void)co_await aceptar_una(s); }(b));
  std::vector<Direccion> pistas{medio.direccion()};
  auto c = correr(a.conectar(b.id(), pistas));
  ASSERT_TRUE(c.ok()) << c.error().texto();
  medio.cortar();
  const auto t0 = ahora();
  const auto motivo = *correr(c->cerrada(), 20s);
  EXPECT_EQ(motivo.tipo, MotivoCierre::Tipo::inactividad);
  // En tiempo virtual se cierra a su plazo: ni antes ni mucho después.
  EXPECT_GE(ahora() - t0, 550ms);
  EXPECT_LT(ahora() - t0, 1s);
}

TEST_F(Cierre, ElLatidoMantieneVivaUnaConexionQuieta) {
  // Sin tráfico durante más del plazo de inactividad, solo el latido la salva.
  struct Caso { std::chrono::milliseconds latido; bool viva; };
  for (const auto caso : {Caso{100ms, true}, Caso{0ms, false}}) {
    SCOPED_TRACE(caso.latido.count());
    auto ac = ajustes();
    ac.inactividad = 2000ms;
    ac.latido = caso.latido;
    auto as = ajustes();
    as.inactividad = 2000ms;
    as.latido = caso.latido;
    auto a = abrir(std::move(ac));
    auto b = abrir(std::move(as));
    auto par = correr(conectar_par(a, b));
    ASSERT_TRUE(par.cliente.ok() && par.servidor.ok());
    (void)rt_.bloquear(kit::dormir(3500ms));
    for (auto* c : {&*par.cliente, &*par.servidor}) {
      const auto motivo = c->motivo_cierre();
      EXPECT_EQ(!motivo, caso.viva);
      if (motivo) {
        EXPECT_EQ(motivo->tipo, MotivoCierre::Tipo::inactividad);
      }
    }
  }
}

TEST_F(Cierre, CerrarElEndpointLoTerminaTodo) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  auto par = correr(conectar_par(a, b));
  ASSERT_TRUE(par.cliente.ok() && par.servidor.ok());
  auto stream = correr(par.servidor->abrir_bidi());
  ASSERT_TRUE(stream.ok());
  bool aceptar_termino = false;
  kit::lanzar(rt_.ejecutor(), [](Endpoint& s, bool& fin) -> kit::Tarea<void> {
    auto e = co_await s.aceptar();
    fin = !e.has_value();
  }(b, aceptar_termino));
  rt_.contexto().poll();
  b.cerrar();
  EXPECT_FALSE(correr(b.cerrado(), 10s).cancelada());
  EXPECT_TRUE(aceptar_termino);
  EXPECT_EQ(par.servidor->motivo_cierre()->tipo, MotivoCierre::Tipo::endpoint_cerrado);
  EXPECT_FALSE(correr(stream->recepcion.leer_hasta_el_final(10)).ok());
  // El otro lo sabe por el cierre del transporte, no por inactividad.
  const auto visto = *correr(par.cliente->cerrada(), 10s);
  EXPECT_EQ(visto.tipo, MotivoCierre::Tipo::transporte_remoto);
  // Y ya no se puede llamar desde un endpoint cerrado.
  EXPECT_FALSE(correr(b.conectar(a.id(), {en_loopback(a)})).ok());
}

}  // namespace
}  // namespace nexo::pruebas
