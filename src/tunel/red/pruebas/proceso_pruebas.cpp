// El proceso de red como un todo: sus tres vistas de la red (tabla, índice
// y zona), cómo arranca y cómo termina según lo que acabe el bucle.

#include "identidad/derivaciones.hpp"
#include "tunel/red/pruebas/paquetes.hpp"
#include "tunel/red/pruebas/red_en_memoria.hpp"
#include "tunel/red/tabla_equipos.hpp"
#include "tunel/red/vigilancia.hpp"

namespace tavro::red {
namespace {

using namespace prueba;
using identidad::TipoDeclaracion;

// Three devices cover the cases of the table: one with IPv4, one with IPv4 that is also the
// gateway of a resource, and one with IPv6 alone. The helpers read the state of a running process,
// the table under its lock and the zone through a reference kept in the fixture.
class Proceso : public RedEnMemoria {
 protected:
  void SetUp() override {
    a = &nuevo(10, "pc", ip(10, 8, 0, 1));
    b = &nuevo(11, "tele", ip(10, 8, 0, 2));
    c = &nuevo(12, "movil");  // sin IPv4
  }
  std::vector<proto::Firmado> base() {
    return {certificado(*a), certificado(*b), certificado(*c),
            firmar(TipoDeclaracion::recurso, red.recurso(7, b->llaves, ip(10, 8, 0, 50)), red.raiz)};
  }
  // Nothing means that the device is not in the table, which is different from an empty list. The
  // addresses are copied out, so the caller can compare them once the lock is released.
  std::optional<std::vector<DireccionIp>> direcciones_de(Equipo& en, const Equipo& de) {
    std::lock_guard cerrojo(en.ctx->enlaces.m);
    const auto i = en.ctx->enlaces.tabla.equipos.find(de.id());
    if (i == en.ctx->enlaces.tabla.equipos.end()) return std::nullopt;
    return *i->second.direcciones;
  }
  // The pointer returned looks into the zone held by zona_, and the next call replaces that zone:
  // use one result before asking for another.
  const RegistroZona* en_zona(Equipo& e, const std::string& nombre) {
    zona_ = e.ctx->zona_actual();
    return zona_->buscar(*dns::nombre_de_texto(nombre));
  }
  Equipo *a = nullptr, *b = nullptr, *c = nullptr;
  ZonaCompartida zona_;
};

TEST_F(Proceso, LaTablaElIndiceYLaZonaConIpv4) {
  arrancar(*a, estado(base()));
  EXPECT_EQ(a->ctx->direcciones, (std::vector<DireccionIp>{ipv6_de(*a), DireccionIp::v4_de_numero(a->ipv4)}));
  EXPECT_TRUE(a->ctx->con_ipv4);
  EXPECT_FALSE(direcciones_de(*a, *a)) << "este equipo no está en su tabla";
  EXPECT_EQ(direcciones_de(*a, *b), (std::vector<DireccionIp>{ipv6_de(*b), DireccionIp::v4_de_numero(b->ipv4),
                                                               DireccionIp::v4(10, 8, 0, 50)}))
      << "la pasarela lleva las direcciones de sus recursos";
  EXPECT_EQ(direcciones_de(*a, *c), std::vector<DireccionIp>{ipv6_de(*c)});
  {
    // The block releases the lock before the zone is looked up.
    std::lock_guard cerrojo(a->ctx->enlaces.m);
    const auto& indice = a->ctx->enlaces.tabla.indice;
    // Three addresses of the gateway and one of the phone; this device's own are left out, as in
    // the table.
    EXPECT_EQ(indice.size(), 4u);
    EXPECT_EQ(indice.at(DireccionIp::v4(10, 8, 0, 50)), b->id());
  }
  const auto* propio = en_zona(*a, "pc.casa.internal");
  ASSERT_TRUE(propio) << "el nombre propio sí está en la zona";
  EXPECT_TRUE(propio->ipv4);
  const auto* impresora = en_zona(*a, "impresora7.casa.internal");
  ASSERT_TRUE(impresora);
  // A resource has just an IPv4 address, so its record carries no IPv6.
  EXPECT_FALSE(impresora->ipv6);
  EXPECT_EQ(impresora->ipv4, (std::array<std::uint8_t, 4>{10, 8, 0, 50}));
  // El servidor de nombres contesta donde el monitor manda los nombres: la
  // misma cuenta para los dos.
  const auto d = a->ctx->dns;
  EXPECT_EQ(d, identidad::servidor_de_nombres(a->ctx->id_red));
  // The address is 0xfd, then the first five bytes of the network id, and it ends in 0x0053.
  EXPECT_EQ(d[0], 0xfd);
  EXPECT_TRUE(std::equal(d.begin() + 1, d.begin() + 6, a->ctx->id_red.begin()));
  EXPECT_EQ(d[14], 0x00);
  EXPECT_EQ(d[15], 0x53);
}

TEST_F(Proceso, SinIpv4NoHayRespuestasANiRecursosPeroLaTablaLasGuarda) {
  arrancar(*a, estado(base()), false);
  EXPECT_EQ(a->ctx->direcciones, std::vector<DireccionIp>{ipv6_de(*a)});
  EXPECT_FALSE(a->ctx->con_ipv4);
  EXPECT_EQ(direcciones_de(*a, *b), (std::vector<DireccionIp>{ipv6_de(*b), DireccionIp::v4_de_numero(b->ipv4)}));
  const auto* tele = en_zona(*a, "tele.casa.internal");
  ASSERT_TRUE(tele);
  // The name still resolves through IPv6. The printer has only IPv4, so its name disappears
  // altogether.
  EXPECT_FALSE(tele->ipv4);
  EXPECT_FALSE(en_zona(*a, "impresora7.casa.internal"));
  EXPECT_FALSE(a->ctx->almacen->ipv4().instalada);
}

TEST_F(Proceso, UnaRedRotadaNoCambiaLaTablaYUnMiembroQueSaleSeVa) {
  arrancar(*a, estado(base()));
  // Un miembro revocado sale de la tabla en la siguiente renovación.
  a->ctx->almacen->aplicar_lote({firmar(TipoDeclaracion::revocacion, red.revocacion(c->llaves), red.raiz)},
                                OrigenLote::del_monitor());
  // Renewed by hand, so the checks need not wait for the process to do it.
  actualizar_tabla_equipos(a->ctx);
  EXPECT_FALSE(direcciones_de(*a, *c));
  EXPECT_FALSE(en_zona(*a, "movil.casa.internal"));
  // Con la red rotada y la nueva dentro, la tabla se queda como estaba.
  const auto nueva = RedDePrueba{llaves(4), identidad::EstadoRed::nuevo(llaves(4).publica).id_red()};
  // The batch must be accepted, or finding the table unchanged afterwards would prove nothing.
  ASSERT_TRUE(a->ctx->almacen->aplicar_lote({red.rotacion(nueva.raiz)}, OrigenLote::del_monitor()));
  actualizar_tabla_equipos(a->ctx);
  EXPECT_TRUE(direcciones_de(*a, *b));
}

TEST_F(Proceso, UnaVersionMinimaMayorSoloSeAvisa) {
  struct Caso {
    proto::Version minima;
    bool evento;
  };
  // The cases surround version 0.1.0: 0.1.1 is above by one patch and raises the notice, 0.1.0 is
  // equal and does not, and 0.0.9 stays below despite its larger patch, because the minor number
  // counts first.
  const std::vector<Caso> casos{{{0, 1, 1}, true}, {{0, 2, 0}, true}, {{1, 0, 0}, true},
                                {{0, 1, 0}, false}, {{0, 0, 9}, false}};
  std::uint16_t n = 60;
  for (const auto& caso : casos) {
    // A new device for each case, numbered 60 to 64, keeps the notices of one case out of the
    // next.
    const std::uint16_t k = n++;
    auto& e = nuevo(k, "v" + std::to_string(k));
    auto politica = red.politica();
    politica.ajustes = proto::Ajustes{};
    politica.ajustes->version_minima = caso.minima;
    arrancar(e, estado({certificado(e), firmar(TipoDeclaracion::politica, politica, red.raiz)}));
    bool visto = false;
    // An expected notice ends the wait as soon as it is seen, with 5 seconds at most. An absent
    // one can't be awaited, so those cases run the full 200 ms.
    esperar([&] {
      for (const auto& av : avisos(e))
        if (auto* ev = av.aviso.si<proto::TipoAviso::Evento>())
          visto |= ev->tipo == proto::TipoEvento::VersionPropiaBaja && ev->minima == caso.minima && ev->version == version_propia();
      return visto;
    }, caso.evento ? 5000ms : 200ms);
    EXPECT_EQ(visto, caso.evento) << caso.minima.mayor << "." << caso.minima.menor << "." << caso.minima.parche;
  }
}

TEST_F(Proceso, TerminaSegunLoQueAcabe) {
  // El monitor cierra el canal: éxito.
  arrancar(*a, estado(base()));
  // Dropping the sender closes the queue, and recibir_orden then hands over an empty optional
  // instead of an error.
  a->ordenes = {};
  ASSERT_TRUE(esperar([&] { return a->fin->intentar().has_value(); }));
  // La tubería de paquetes se cierra: el error de la interfaz.
  arrancar(*b, estado(base()));
  std::optional<Hecho> fin;
  // Without a sender, leer_paquetes gets nothing more and returns, which also drops its end of the
  // queue into the process.
  b->tun->hacia_red = {};
  ASSERT_TRUE(esperar([&] {
    // The result is moved into fin when it shows up, since the checks after the wait need it.
    if (auto r = b->fin->intentar()) fin = r->has_value() ? std::optional<Hecho>(std::move(**r)) : std::nullopt;
    return fin.has_value();
  }));
  ASSERT_FALSE(fin->ok());
  EXPECT_EQ(fin->error().externo().texto, "error al leer de la interfaz");
  // Un paquete mayor que el búfer también la acaba.
  arrancar(*c, estado(base()));
  // 65536 is one more than a 16-bit length can express.
  escribir(*c, Paquete(65536, 0x60));
  // fin still holds the previous process's error; left there, the wait would end at once and the
  // checks would look at the wrong result.
  fin.reset();
  ASSERT_TRUE(esperar([&] {
    if (auto r = c->fin->intentar()) fin = r->has_value() ? std::optional<Hecho>(std::move(**r)) : std::nullopt;
    return fin.has_value();
  }));
  ASSERT_FALSE(fin->ok());
  EXPECT_NE(fin->error().texto().find("paquete más grande que el búfer"), std::string::npos) << fin->error().texto();
}

TEST_F(Proceso, UnPuertoOcupadoNoDejaArrancar) {
  // Takes the very port that the process will ask for and holds it until the test ends.
  asio::ip::udp::socket ocupado(rt_.contexto(), asio::ip::udp::endpoint(asio::ip::udp::v4(), a->puerto));
  InicioRedValidado inicio{{ModoRelay::ninguno(), false}, a->puerto, "tavro0", {}, estado(base()),
                           Secreto(a->llaves.semilla), true};
  // The test keeps its own reference, so the task counter can be read after the process has
  // failed.
  auto tun = std::make_shared<ConductoEnMemoria>();
  // The test holds the far ends of both queues, so the failure can't come from a closed channel.
  auto [otx, orx] = kit::cola<proto::Orden>(4);
  auto [atx, arx] = kit::cola<proto::Aviso>(4);
  auto r = rt_.bloquear(proceso_de_red(std::move(inicio),
                                       ExtremosRed{tun, std::make_unique<ViaEnMemoria>(std::move(orx), std::move(atx)),
                                                   nullptr},
                                       OpcionesRed{tiempos, {}, [] { return T; }, {}}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().externo().texto, "no se pudo abrir el endpoint de nexo");
  // Las tareas de la tubería terminan con sus colas: la lectora en cuanto
  // tiene un paquete que entregar.
  EXPECT_EQ(tun->hacia_red.intentar_enviar(Paquete(40, 0x60)), kit::Envio::enviado);
  // The reader was waiting for a packet; now it has one, finds its destination closed and returns.
  // Salida lowers the counter on every way out, so zero means that both tasks are gone.
  EXPECT_TRUE(esperar([&] { return tun->tareas_vivas == 0; }, 2s));
}

TEST_F(Proceso, LaVigilanciaPodaAvisaYGuardaLosChoques) {
  GanchosControl g;
  // Takes the place of the system's route lookup and reports one route on eth0 that overlaps the
  // network's range, as a /16.
  g.rutas_ipv4 = [](const identidad::RangoIpv4& r, const std::string& interfaz) {
    EXPECT_EQ(interfaz, "tavro0") << "se deja fuera la interfaz propia";
    proto::Choque ch;
    ch.red = r.red;
    ch.prefijo = 16;
    ch.interfaz = "eth0";
    return std::vector<proto::Choque>{ch};
  };
  arrancar(*a, estado(base()), true, std::move(g));
  const auto ipv4 = a->ctx->almacen->ipv4();
  EXPECT_TRUE(ipv4.instalada);
  // One route was reported, so exactly one clash must be stored, without repeats from later
  // passes.
  ASSERT_EQ(ipv4.choques.size(), 1u);
  EXPECT_EQ(ipv4.choques[0].interfaz, "eth0");
  EXPECT_EQ(a->ctx->almacen->info_propia().ipv4->choques.size(), 1u) << "los pares lo ven en el Info";
  EXPECT_EQ(forma_de_depuracion(ipv4.choques[0]), "Ruta { interfaz: \"eth0\", red: 10.8.0.0, prefijo: 16 }");
  const auto hojas = a->ctx->almacen->hojas_merkle();
  // A second pass run by hand with nothing to prune: equal leaves before and after show that it
  // neither added nor removed declarations.
  pasada_de_vigilancia(a->ctx, "tavro0", true);
  EXPECT_EQ(a->ctx->almacen->hojas_merkle(), hojas) << "sin poda, las hojas se quedan";
}

}  // namespace
}  // namespace tavro::red
