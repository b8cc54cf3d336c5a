// El camino de recepción del vecindario con datagramas de verdad: un
// vecindario en un espacio de red propio (solo loopback: no anuncia a
// nadie) recibe lo que la prueba le manda a su puerto, firmado por la
// víctima, repetido, viejo, falsificado o en avalancha. Corre en tiempo
// virtual: mientras llegan datagramas no pasa el tiempo, así que los cupos
// no se rellenan y las cuentas son exactas.

#include <gtest/gtest.h>

#include <asio/post.hpp>

#include "descubrimiento/firma.hpp"
#include "descubrimiento/vecindario.hpp"
#include "kit/reloj_virtual.hpp"
#include "kit/runtime.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"

namespace nexo::descubrimiento {
namespace {

using tavro::pruebas::EspacioDeRed;

constexpr std::uint16_t PUERTO = 41777;

struct Llave {
  Llave() : semilla(32) {
    tavro::bytes_al_azar(semilla.bytes());
    id = id_de_semilla(semilla.bytes()).valor();
  }
  tavro::Secreto semilla;
  IdEquipo id{};
};

std::uint64_t pared_ms() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

Anuncio anuncio(const IdEquipo& id, std::uint64_t marca, const char* ip) {
  Anuncio a;
  a.id = id;
  a.marca_ms = marca;
  a.direcciones.emplace_back(asio::ip::make_address(ip), 4433);
  return a;
}

// El vecindario y un socket desde el que la prueba le habla, en el espacio.
struct Banco {
  Banco(std::uint32_t por_origen) : rt(kit::crear_runtime_virtual().valor()), salida(rt.ejecutor()) {
    Vecindario::Datos d;
    d.id = propio.id;
    d.semilla = tavro::Secreto(propio.semilla.bytes());
    d.puerto4 = 4433;
    d.ajustes.puerto = PUERTO;
    d.ajustes.comprobaciones_por_origen = por_origen;
    d.ajustes.comprobaciones_por_segundo = 1000;
    v = Vecindario::iniciar(rt.ejecutor(), std::move(d)).valor();
    salida.open(asio::ip::udp::v4());
  }
  ~Banco() {
    v->cerrar();
    rt.bloquear([]() -> kit::Tarea<void> { co_return; }());
  }
  void enviar(const std::vector<std::uint8_t>& datos) {
    salida.send_to(asio::buffer(datos), asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), PUERTO));
  }
  // Corre el runtime sin dejar que pase el tiempo hasta que el vecindario ha
  // visto `n` datagramas más (en alguna de sus cuentas).
  void procesar(std::uint64_t n) {
    const auto total = [&] {
      const auto e = v->estadisticas();
      return e.aceptados + e.malformados + e.firmas_malas + e.viejos + e.fuera_de_cupo;
    };
    const auto meta = vistos + n;
    rt.bloquear([](std::uint64_t meta, auto total) -> kit::Tarea<void> {
      for (int i = 0; i < 1'000'000 && total() < meta; ++i)
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }(meta, total));
    vistos = total();
    ASSERT_EQ(vistos, meta);
  }
  Llave propio, victima, atacante;
  kit::Runtime rt;
  asio::ip::udp::socket salida;
  std::shared_ptr<Vecindario> v;
  std::uint64_t vistos = 0;
};

class RecepcionDelVecindario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!espacio.listo()) GTEST_SKIP() << "hacen falta root y espacios de red";
  }
  EspacioDeRed espacio{"rv"};
};

// Un anuncio de la víctima se guarda; repetido, viejo o falsificado (firmado
// por otro con el id de la víctima y otra dirección) no cambia nada.
TEST_F(RecepcionDelVecindario, NiRepetidoNiViejoNiFalsoDesviaLaLlamada) {
  espacio.en([] {
    Banco b(100);
    const auto ahora = pared_ms();
    const auto bueno = anuncio_firmado(anuncio(b.victima.id, ahora, "10.5.0.7"), b.victima.semilla.bytes()).valor();
    b.enviar(bueno);
    b.procesar(1);
    const std::vector<Direccion> esperadas{Direccion(asio::ip::make_address("10.5.0.7"), 4433)};
    EXPECT_EQ(b.v->direcciones(b.victima.id), esperadas);
    EXPECT_EQ(b.v->estadisticas().aceptados, 1u);

    b.enviar(bueno);  // grabado y vuelto a emitir
    b.enviar(anuncio_firmado(anuncio(b.victima.id, ahora - 10 * 60 * 1000, "10.5.0.66"), b.victima.semilla.bytes()).valor());
    b.enviar(anuncio_firmado(anuncio(b.victima.id, ahora + 1, "10.5.0.66"), b.atacante.semilla.bytes()).valor());
    b.enviar(anuncio_firmado(anuncio(b.propio.id, ahora + 1, "10.5.0.66"), b.atacante.semilla.bytes()).valor());
    b.enviar({'T', 'V', 'L', '1', 1, 0});
    b.procesar(4);  // el propio no se cuenta: se ignora en silencio
    const auto e = b.v->estadisticas();
    EXPECT_EQ(e.viejos, 2u);
    EXPECT_EQ(e.firmas_malas, 1u);
    EXPECT_EQ(e.malformados, 1u);
    EXPECT_EQ(b.v->direcciones(b.victima.id), esperadas);

    // Uno nuevo y bueno sí se suma, el más reciente primero.
    b.enviar(anuncio_firmado(anuncio(b.victima.id, ahora + 2, "10.5.0.8"), b.victima.semilla.bytes()).valor());
    b.procesar(1);
    ASSERT_EQ(b.v->direcciones(b.victima.id).size(), 2u);
    EXPECT_EQ(b.v->direcciones(b.victima.id)[0].address().to_string(), "10.5.0.8");
  });
}

// Una avalancha desde un origen: solo su cupo llega a comprobar firmas; el
// resto se tira sin gastar nada, y el anuncio bueno de otro equipo que llega
// detrás desde otro origen pasa igual.
TEST_F(RecepcionDelVecindario, UnaAvalanchaSeQuedaEnElCupoDeSuOrigen) {
  espacio.en([] {
    constexpr std::uint32_t CUPO = 20;
    // Cabe entera en el búfer de recepción del sistema (unos 200 KB).
    constexpr std::uint64_t AVALANCHA = 200;
    Banco b(CUPO);
    const auto ahora = pared_ms();
    for (std::uint64_t i = 0; i < AVALANCHA; ++i)
      b.enviar(anuncio_firmado(anuncio(b.victima.id, ahora + i, "10.5.0.66"), b.atacante.semilla.bytes()).valor());
    b.procesar(AVALANCHA);
    auto e = b.v->estadisticas();
    EXPECT_EQ(e.firmas_malas, CUPO);
    EXPECT_EQ(e.fuera_de_cupo, AVALANCHA - CUPO);
    EXPECT_TRUE(b.v->direcciones(b.victima.id).empty());

    // Otro origen (127.0.0.2) con su propio cupo.
    asio::ip::udp::socket otro(b.rt.ejecutor());
    otro.open(asio::ip::udp::v4());
    otro.bind(asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.2"), 0));
    const auto bueno = anuncio_firmado(anuncio(b.victima.id, ahora, "10.5.0.7"), b.victima.semilla.bytes()).valor();
    otro.send_to(asio::buffer(bueno), asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), PUERTO));
    b.procesar(1);
    EXPECT_EQ(b.v->estadisticas().aceptados, 1u);
    EXPECT_EQ(b.v->direcciones(b.victima.id).size(), 1u);
  });
}

}  // namespace
}  // namespace nexo::descubrimiento
