// El papel de red con las piezas de verdad: el canal interno y la tubería de
// paquetes sobre tuberías privadas del sistema. La prueba hace de monitor de
// dos procesos de red: escribe registros en la tubería de uno, los lee de la
// del otro y habla con ellos por su canal.

#include <gtest/gtest.h>

#include "canal/canal.hpp"
#include "canal/paquetes.hpp"
#include "canal/tuberia_asincrona.hpp"
#include "identidad/pruebas/red_de_prueba.hpp"
#include "identidad/tiempo.hpp"
#include "inicio/inicio.hpp"
#include "kit/plazo.hpp"
#include "kit/ranura.hpp"
#include "kit/runtime.hpp"
#include "tavro_windows/tuberia.hpp"
#include "tunel/red/papel.hpp"
#include "tunel/red/pruebas/en_memoria.hpp"
#include "tunel/red/pruebas/paquetes.hpp"

namespace tavro::red {
namespace {

using namespace std::chrono_literals;
using namespace identidad::prueba;
using identidad::TipoDeclaracion;

// El lado del monitor de un proceso de red.
struct Monitor {
  Llaves llaves;
  std::uint16_t puerto = 0;
  std::optional<canal::Canal> canal;
  // Shared, because the coroutine that reads from the pipe holds its own reference while it runs.
  std::shared_ptr<canal::TuberiaAsincrona> tun;
  // Brings the final result of papel_de_red. It stays empty until arrancar has launched the
  // process, which is how TearDown knows whether there is one to wait for.
  std::optional<kit::RanuraReceptor<Hecho>> fin;
};

// Runs up to two network processes on one runtime and plays the monitor for both. arrancar builds
// and validates the start message, keeps one end of each pipe and gives the other to the process;
// correr puts a deadline on each wait; TearDown closes the channels and then collects the results.
class Papel : public ::testing::Test {
 protected:
  Papel() : rt_(std::move(kit::crear_runtime().valor())) {}

  // Los certificados valen ahora: el papel usa el reloj del sistema.
  proto::Firmado certificado(const Monitor& m, const std::string& nombre) {
    auto c = red.miembro(m.llaves, nombre);
    // Issued 1000 seconds ago and good for 86400 more, one day, so the current time falls well
    // inside the window.
    c.emitido = ahora_ - 1000;
    c.caduca = ahora_ + 86400;
    return firmar(TipoDeclaracion::miembro, c, red.raiz);
  }

  // The ports of all the monitors must be set before the first call, since each process is told
  // the ports of the others here and not again.
  void arrancar(Monitor& m, const std::vector<Monitor*>& todos) {
    proto::Inicio inicio;
    inicio.config.emplace();
    inicio.config->interfaz = "tavro0";
    inicio.config->puerto = m.puerto;
    inicio.config->relay = proto::ModoRelayRed::Ninguno;  // sin relays
    for (const auto* otro : todos) {
      if (otro == &m) continue;
      proto::PistaRed p;
      p.equipo = otro->llaves.bytes();
      // With no relays, the loopback address and the port are what lead one process to the other.
      p.direcciones.push_back(proto::Direccion{proto::Bytes{127, 0, 0, 1}, otro->puerto});
      inicio.config->pistas.push_back(std::move(p));
    }
    inicio.llave.assign(m.llaves.semilla.begin(), m.llaves.semilla.end());
    auto estado = red.vacio();
    std::vector<proto::Firmado> d{red.doc()};
    // Both processes get the same members in the same order, named e0 and e1, so each finds the
    // other in its state.
    for (std::size_t i = 0; i < todos.size(); ++i) d.push_back(certificado(*todos[i], "e" + std::to_string(i)));
    estado.aplicar_declaraciones(std::move(d), ahora_);
    inicio.rol.poner<proto::TipoRol::Red>().estado = estado.a_mensaje();
    // Validation sees the message with the key still in it. The message is wiped afterwards and
    // the key travels apart, as a Secreto.
    auto validado = validar_inicio(inicio);
    ASSERT_TRUE(validado.ok()) << validado.error().texto();

    // Two pairs, one for the channel and one for packets: the server ends stay with the monitor
    // and the client ends go to the process.
    auto canal_par = windows::crear_par_de_tuberias();
    auto tun_par = windows::crear_par_de_tuberias();
    ASSERT_TRUE(canal_par.ok() && tun_par.ok());
    auto c = canal::desde_servidor(rt_.ejecutor(), std::move(canal_par->servidor));
    ASSERT_TRUE(c.ok()) << c.error().texto();
    m.canal.emplace(std::move(*c));
    auto t = canal::TuberiaAsincrona::registrar(rt_.ejecutor(), std::move(tun_par->servidor));
    ASSERT_TRUE(t.ok()) << t.error().texto();
    m.tun = std::move(*t);

    Secreto llave(m.llaves.semilla);
    proto::borrar_secretos(inicio);
    proceso_de_red::Arranque a{std::move(*validado), std::move(inicio), std::move(llave),
                               std::move(canal_par->cliente), std::move(tun_par->cliente)};
    auto [tx, rx] = kit::ranura<Hecho>();
    m.fin.emplace(std::move(rx));
    // The start data and the sender are parameters so that they live in the coroutine frame; the
    // lambda itself is gone once this statement ends.
    kit::lanzar(rt_.ejecutor(), [](proceso_de_red::Arranque a, kit::RanuraEmisor<Hecho> tx) -> kit::Tarea<void> {
      tx.enviar(co_await papel_de_red(std::move(a)));
    }(std::move(a), std::move(tx)));
  }

  template <class T>
  std::optional<T> correr(kit::Tarea<T> t, std::chrono::seconds plazo = 20s) {
    // An empty result means that the deadline ran out, so callers check the optional before the
    // value inside it.
    return rt_.bloquear(kit::con_plazo(plazo, std::move(t)));
  }

  // An empty state is enough, because the address comes from the network and the public key, not
  // from the certificates.
  DireccionIp ipv6_de(const Monitor& m) { return DireccionIp::v6(red.vacio().ipv6_de_equipo(m.llaves.publica)); }

  void TearDown() override {
    // Closing comes before waiting: it is the closed channel that makes a process finish, and
    // otherwise each wait below would use up its 10 seconds.
    for (auto* m : {&a, &b})
      if (m->canal) m->canal->cerrar();
    for (auto* m : {&a, &b})
      if (m->fin && !m->fin->intentar()) (void)correr(m->fin->recibir(), 10s);
  }

  kit::Runtime rt_;
  RedDePrueba red;
  // Read once, so the certificates and the states of both processes share the same instant.
  std::uint64_t ahora_ = identidad::ahora_unix();
  Monitor a{llaves(10), 0, {}, {}, {}}, b{llaves(11), 0, {}, {}, {}};
};

TEST_F(Papel, UnPaqueteVaDeTuberiaATuberiaYElCanalContesta) {
  asio::io_context io;
  a.puerto = prueba::puerto_libre(io);
  b.puerto = prueba::puerto_libre(io);
  arrancar(a, {&a, &b});
  arrancar(b, {&a, &b});
  const auto p = prueba::paquete_v6(ipv6_de(a), ipv6_de(b), 300, 17, 0x42);
  // El registro de la tubería: el largo en 2 bytes y el paquete.
  canal::Lote lote;
  ASSERT_TRUE(lote.anadir(p).ok());
  auto escrito = correr(a.tun->escribir_todo(lote.bytes()));
  ASSERT_TRUE(escrito && escrito->ok());
  // The length is read first because it sizes the buffer that the second read fills.
  auto leido = correr([](std::shared_ptr<canal::TuberiaAsincrona> t) -> kit::Tarea<Resultado<Paquete>> {
    canal::LectorDeRegistros lector(t);
    TAVRO_CO_PROBAR(const auto largo, co_await lector.leer_largo());
    Paquete r(largo);
    TAVRO_CO_COMPROBAR(co_await lector.leer(r));
    co_return r;
  }(b.tun));
  ASSERT_TRUE(leido) << "el paquete no salió por la tubería del otro";
  ASSERT_TRUE(leido->ok()) << leido->error().texto();
  EXPECT_EQ(**leido, p);

  proto::Orden o;
  // The 5 is the request number, and the answer must bring it back.
  o.orden.poner<proto::TipoOrden::PideSituacion>(5);
  auto enviada = correr(canal::enviar_orden(a.canal->escritor, o));
  ASSERT_TRUE(enviada && enviada->ok());
  auto situacion = correr([](canal::Canal& c) -> kit::Tarea<std::optional<proto::Situacion>> {
    // Other notices may come before the answer, so they are skipped. A failed read or a closed
    // channel ends the loop with nothing.
    for (;;) {
      auto av = co_await canal::recibir_aviso(c.tramas);
      if (!av || !*av) co_return std::nullopt;
      if (auto* s = (*av)->aviso.si<proto::TipoAviso::Situacion>()) co_return *s;
    }
  }(*a.canal));
  ASSERT_TRUE(situacion && *situacion);
  EXPECT_EQ((*situacion)->id, 5u);
  // Of the two members only the other one is listed, and it is connected because the packet has
  // just crossed.
  ASSERT_EQ((*situacion)->vistas.size(), 1u);
  EXPECT_TRUE((*situacion)->vistas[0].conectado);

  // El monitor cierra el canal: el proceso termina con éxito.
  a.canal->cerrar();
  auto fin = correr(a.fin->recibir());
  // Three layers come before the result itself: the deadline, a cancelled wait and a slot left
  // without a value.
  ASSERT_TRUE(fin && !fin->cancelada() && **fin);
  EXPECT_TRUE((***fin).ok());
  // With the channel gone, TearDown has nothing left to close for this process.
  a.canal.reset();
}

}  // namespace
}  // namespace tavro::red
