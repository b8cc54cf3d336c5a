// El camino de los datos entre dos procesos de red de una misma red: los
// paquetes van y vuelven por datagramas, o por un stream cuando no caben, y
// solo desde y hacia las direcciones que el estado da a cada miembro.

#include "tunel/red/pruebas/paquetes.hpp"
#include "tunel/red/pruebas/red_en_memoria.hpp"

namespace tavro::red {
namespace {

using namespace prueba;

class Datos : public RedEnMemoria {
 protected:
  void SetUp() override {
    a = &nuevo(10, "pc", ip(10, 8, 0, 1));
    b = &nuevo(11, "tele", ip(10, 8, 0, 2));
    c = &nuevo(12, "movil", ip(10, 8, 0, 3));  // miembro que no arranca
    const auto s = [&] { return estado({certificado(*a), certificado(*b), certificado(*c)}); };
    arrancar(*a, s());
    arrancar(*b, s());
  }
  Equipo *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(Datos, IPv6EIPv4EnLosDosSentidosYUnPaqueteGrandePorStream) {
  const auto a6 = ipv6_de(*a), b6 = ipv6_de(*b);
  const auto a4 = DireccionIp::v4_de_numero(a->ipv4), b4 = DireccionIp::v4_de_numero(b->ipv4);
  // El primero crea el enlace y llama: no se pierde mientras la llamada sigue.
  const auto p1 = paquete_v6(a6, b6, 200, 17, 1);
  escribir(*a, p1);
  EXPECT_TRUE(llega(*b, p1));
  const auto p2 = paquete_v6(b6, a6, 300, 6, 2);
  escribir(*b, p2);
  EXPECT_TRUE(llega(*a, p2));
  const auto p3 = paquete_v4(a4, b4, 500, 17);
  escribir(*a, p3);
  EXPECT_TRUE(llega(*b, p3));
  const auto p4 = paquete_v4(b4, a4, 64, 1);
  escribir(*b, p4);
  EXPECT_TRUE(llega(*a, p4));
  // Mayor que cualquier datagrama: va por un stream propio.
  const auto grande = paquete_v6(a6, b6, 9000, 17, 3);
  escribir(*a, grande);
  EXPECT_TRUE(llega(*b, grande));
  const auto maximo = paquete_v6(b6, a6, 65535, 17, 4);
  escribir(*b, maximo);
  EXPECT_TRUE(llega(*a, maximo));
  // Cada lado tiene una conexión con el otro, con el grupo híbrido.
  std::lock_guard cerrojo(a->ctx->m_vistas);
  ASSERT_TRUE(a->ctx->vistas.count(b->id()));
  ASSERT_TRUE(a->ctx->vistas[b->id()].conexion);
  EXPECT_EQ(a->ctx->vistas[b->id()].conexion->conexion.grupo(), std::optional<std::uint16_t>(0x11EC));
}

TEST_F(Datos, OrigenFalsoODestinoAjenoNoLlegan) {
  const auto a6 = ipv6_de(*a), b6 = ipv6_de(*b), c6 = ipv6_de(*c);
  // Con el enlace ya hecho, mil paquetes con el origen de otro (o inventado)
  // hacia b: a los enruta por su destino, b los tira al ver el origen.
  const auto primero = paquete_v6(a6, b6, 100, 17, 9);
  escribir(*a, primero);
  ASSERT_TRUE(llega(*b, primero));
  for (int i = 0; i < 1000; ++i) {
    auto origen = i % 2 ? c6 : v6({0xfd, 0x99}, static_cast<std::uint8_t>(i));
    auto p = paquete_v6(origen, b6, 120, 17, static_cast<std::uint8_t>(i));
    ASSERT_EQ(a->tun->hacia_red.intentar_enviar(std::move(p)), kit::Envio::enviado);
    if (i % 200 == 199) dormir(20ms);  // que las colas de 256 no se llenen de golpe
  }
  const auto centinela = paquete_v6(a6, b6, 100, 17, 0x77);
  escribir(*a, centinela);
  std::vector<Paquete> otros;
  EXPECT_TRUE(llega(*b, centinela, &otros));
  EXPECT_TRUE(otros.empty()) << otros.size() << " paquetes falsos llegaron";
}

TEST_F(Datos, LoQueNoVaANingunMiembroNoSaleNiLlama) {
  const auto a6 = ipv6_de(*a);
  // A una dirección de nadie, a la multidifusión, a la difusión IPv4, a sí mismo.
  for (const auto& destino : {v6({0xfd, 0x42}, 1), v6({0xff, 2}, 1), DireccionIp::v4(10, 8, 0, 255), a6})
    escribir(*a, destino.es_v6() ? paquete_v6(a6, destino) : paquete_v4(DireccionIp::v4_de_numero(a->ipv4), destino));
  dormir(200ms);
  std::lock_guard cerrojo(a->ctx->enlaces.m);
  for (const auto& [id, entrada] : a->ctx->enlaces.tabla.equipos) EXPECT_FALSE(entrada.enlace) << "se creó un enlace";
}

TEST_F(Datos, LosPaquetesUdpDelPuertoPropioNoSeEnrutan) {
  const auto a6 = ipv6_de(*a), b6 = ipv6_de(*b);
  auto propio = udp_v6(a6, b6, a->ctx->puertos_propios.at(0), 9, {1, 2, 3});
  escribir(*a, propio);
  auto tcp = propio;
  tcp[6] = 6;  // el mismo número de puerto en TCP sí va
  escribir(*a, tcp);
  std::vector<Paquete> otros;
  EXPECT_TRUE(llega(*b, tcp, &otros));
  EXPECT_TRUE(otros.empty());
}

TEST_F(Datos, ElNombreDeUnMiembroSeContestaSinSalirDelEquipo) {
  const auto a6 = ipv6_de(*a);
  dns::Mensaje q;
  q.id = 77;
  q.preguntas.push_back({*dns::nombre_de_texto("TELE.casa.internal"), dns::TIPO_AAAA, dns::CLASE_IN});
  const auto servidor = DireccionIp::v6(a->ctx->dns);
  escribir(*a, udp_v6(a6, servidor, 5353, 53, *dns::codificar(q)));
  Paquete respuesta;
  ASSERT_TRUE(esperar([&] {
    for (auto& p : salidos(*a)) respuesta = std::move(p);
    return !respuesta.empty();
  }));
  auto m = dns::decodificar(std::span<const std::uint8_t>(respuesta).subspan(48));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->id, 77);
  EXPECT_EQ(m->rcode(), dns::NOERROR);
  ASSERT_EQ(m->respuestas.size(), 1u);
  EXPECT_EQ(m->respuestas[0].datos, std::vector<std::uint8_t>(b->ctx->direcciones[0].bytes.begin(),
                                                              b->ctx->direcciones[0].bytes.end()));
  // Con IPv4 en uso, también A; y un nombre de fuera del dominio se rechaza.
  q.preguntas[0].tipo = dns::TIPO_A;
  escribir(*a, udp_v6(a6, servidor, 5353, 53, *dns::codificar(q)));
  q.preguntas[0].nombre = *dns::nombre_de_texto("ejemplo.org");
  escribir(*a, udp_v6(a6, servidor, 5353, 53, *dns::codificar(q)));
  // Y una pregunta mal formada no tiene respuesta.
  escribir(*a, udp_v6(a6, servidor, 5353, 53, {0, 1, 2}));
  std::vector<dns::Mensaje> vistas;
  esperar([&] {
    for (auto& p : salidos(*a))
      if (auto r = dns::decodificar(std::span<const std::uint8_t>(p).subspan(48))) vistas.push_back(*r);
    return vistas.size() >= 2;
  });
  dormir(100ms);
  for (auto& p : salidos(*a))
    if (auto r = dns::decodificar(std::span<const std::uint8_t>(p).subspan(48))) vistas.push_back(*r);
  ASSERT_EQ(vistas.size(), 2u);
  ASSERT_EQ(vistas[0].respuestas.size(), 1u);
  EXPECT_EQ(vistas[0].respuestas[0].datos, (std::vector<std::uint8_t>{10, 8, 0, 2}));
  EXPECT_EQ(vistas[1].rcode(), dns::REFUSED);
}

TEST_F(Datos, LaSituacionMuestraAlMiembroConectado) {
  const auto p = paquete_v6(ipv6_de(*a), ipv6_de(*b));
  escribir(*a, p);
  ASSERT_TRUE(llega(*b, p));
  for (std::uint64_t id : {7u, 8u}) {
    proto::Orden o;
    o.orden.poner<proto::TipoOrden::PideSituacion>(id);
    ASSERT_EQ(a->ordenes.intentar_enviar(std::move(o)), kit::Envio::enviado);
  }
  std::vector<proto::Situacion> situaciones;
  ASSERT_TRUE(esperar([&] {
    for (auto& av : avisos(*a))
      if (auto* s = av.aviso.si<proto::TipoAviso::Situacion>()) situaciones.push_back(*s);
    return situaciones.size() == 2;
  }));
  EXPECT_EQ(situaciones[0].id, 7u);
  EXPECT_EQ(situaciones[1].id, 8u);
  const auto& vistas = situaciones[0].vistas;
  ASSERT_EQ(vistas.size(), 2u) << "b y c, que nunca se conectó";
  for (const auto& v : vistas) {
    if (v.equipo == b->llaves.bytes()) {
      EXPECT_TRUE(v.conectado);
      EXPECT_FALSE(v.relay);
      EXPECT_EQ(v.visto, T);
      EXPECT_NE(v.camino.find("127.0.0.1"), std::string::npos) << v.camino;
    } else {
      EXPECT_EQ(v.equipo, c->llaves.bytes());
      EXPECT_FALSE(v.conectado);
      EXPECT_EQ(v.visto, 0u);
      EXPECT_FALSE(v.info);
    }
  }
}

TEST_F(Datos, LoQueTraeUnSaludoLlegaAlMonitorYLoDelMonitorNoVuelve) {
  // Un equipo nuevo, certificado por el monitor de a: su lote no vuelve a él.
  auto& d = nuevo(13, "portatil", ip(10, 8, 0, 4));
  proto::Orden o;
  o.orden.poner<proto::TipoOrden::Lote>().declaraciones = {certificado(d)};
  ASSERT_EQ(a->ordenes.intentar_enviar(std::move(o)), kit::Envio::enviado);
  ASSERT_TRUE(esperar([&] {
    std::lock_guard cerrojo(a->ctx->enlaces.m);
    return a->ctx->enlaces.tabla.equipos.count(d.id()) == 1;
  }));
  dormir(50ms);
  for (const auto& av : avisos(*a)) EXPECT_FALSE(av.aviso.es<proto::TipoAviso::Lote>());
  // b no lo conoce; cuando a llama a b, el saludo de a no lo trae (solo el
  // certificado de a), pero d arranca y llama a b con el suyo.
  arrancar(d, estado({certificado(*a), certificado(*b), certificado(*c), certificado(d)}));
  const auto p = paquete_v6(ipv6_de(d), ipv6_de(*b));
  escribir(d, p);
  EXPECT_TRUE(llega(*b, p));
  bool lote = false;
  esperar([&] {
    for (const auto& av : avisos(*b))
      if (auto* l = av.aviso.si<proto::TipoAviso::Lote>())
        for (const auto& f : l->declaraciones) lote |= f == certificado(d);
    return lote;
  });
  EXPECT_TRUE(lote) << "el certificado que trajo el saludo de d llega al monitor de b";
  EXPECT_TRUE(b->ctx->almacen->es_miembro_vigente(d.id()));
}

}  // namespace
}  // namespace tavro::red
