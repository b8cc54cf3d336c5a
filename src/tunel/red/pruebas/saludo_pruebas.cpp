// El saludo de un enlace visto desde fuera: un extremo de nexo sin proceso
// de red llama a un proceso de red y hace (o no) su parte del saludo. Lo que
// se mira es lo que ve el otro lado: el código y el texto del cierre, y si
// el proceso aceptó y guardó lo que traía.

#include "nexo/grupos.hpp"
#include "tavro/textos_fijos.hpp"
#include "tunel/red/enlace/cierres.hpp"
#include "tunel/red/pruebas/paquetes.hpp"
#include "tunel/red/pruebas/red_en_memoria.hpp"
#include "tunel/red/tabla_equipos.hpp"

namespace tavro::red {
namespace {

using namespace prueba;
using identidad::TipoDeclaracion;

struct Respuesta {
  std::optional<proto::Saludo> saludo;  // lo que contestó, si contestó
  nexo::MotivoCierre cierre;
};

class Saludo : public RedEnMemoria {
 protected:
  void SetUp() override {
    tiempos.plazo_saludo = 1s;
    a = &nuevo(10, "pc", ip(10, 8, 0, 1));
    revocado = &nuevo(12, "viejo", ip(10, 8, 0, 3));
    x = &nuevo(13, "raro", ip(10, 8, 0, 4));  // un miembro que es un extremo de nexo sin más
    cert_revocado = certificado(*revocado);
    arrancar(*a, estado({certificado(*a), cert_revocado, certificado(*x),
                         firmar(TipoDeclaracion::revocacion, red.revocacion(revocado->llaves), red.raiz)}));
  }

  nexo::Endpoint extremo(const Llaves& l, bool solo_x25519 = false, std::uint16_t puerto = 0) {
    nexo::Ajustes aj;
    aj.puerto = puerto;
    aj.semilla = Secreto(l.semilla);
    aj.alpn = std::string(textos::ALPN_DATOS);
    aj.relay = nexo::ModoRelay::ninguno();
    aj.solo_x25519 = solo_x25519;
    auto e = nexo::Endpoint::abrir(rt_.ejecutor(), std::move(aj));
    EXPECT_TRUE(e.ok());
    return std::move(e).valor();
  }

  // Llama a `a`, manda `bytes` como saludo (nada si no hay) y espera el cierre.
  Respuesta saludar(nexo::Endpoint& ep, std::optional<proto::Bytes> bytes) {
    auto r = rt_.bloquear(kit::con_plazo(20s, [](nexo::Endpoint& ep, Equipo& a, std::vector<nexo::Direccion> pistas,
                                                  std::optional<proto::Bytes> bytes) -> kit::Tarea<Respuesta> {
      Respuesta r;
      auto c = co_await ep.conectar(a.id(), std::move(pistas));
      if (!c) {
        r.cierre.motivo = c.error().texto();
        co_return r;
      }
      if (bytes) {
        auto s = co_await c->abrir_bidi();
        if (s) {
          auto w = co_await s->envio.escribir_todo(*bytes);
          if (w) (void)s->envio.terminar();
          auto leido = co_await s->recepcion.leer_hasta_el_final(1 << 20);
          if (leido && !leido->empty())
            if (auto d = proto::Saludo::decodificar(*leido)) r.saludo = *d;
        }
      }
      if (!r.saludo) {
        auto cierre = co_await c->cerrada();
        if (!cierre.cancelada()) r.cierre = *cierre;
      }
      co_return r;
    }(ep, *a, en_loopback(*a), std::move(bytes))));
    EXPECT_TRUE(r.has_value()) << "la llamada no terminó";
    return r ? std::move(*r) : Respuesta{};
  }

  proto::Bytes saludo_de(std::vector<proto::Firmado> cadena, proto::Bytes raiz = {}) {
    proto::Saludo s;
    s.raiz = raiz.empty() ? red.raiz.bytes() : raiz;
    s.cadena = std::move(cadena);
    s.epoca = 99;
    return s.a_bytes();
  }

  static void cerrada_con(const Respuesta& r, std::uint64_t codigo, const std::string& motivo) {
    EXPECT_FALSE(r.saludo) << "no debía contestar el saludo";
    EXPECT_EQ(r.cierre.tipo, nexo::MotivoCierre::Tipo::aplicacion_remota) << r.cierre.texto();
    EXPECT_EQ(r.cierre.codigo, codigo) << r.cierre.texto();
    EXPECT_EQ(r.cierre.motivo, motivo);
  }

  // Lo que ve `x` cuando `a` lo llama: el saludo de `a` y el cierre.
  struct Llamada {
    std::optional<proto::Saludo> saludo;
    nexo::MotivoCierre cierre;
  };
  // `x` atiende una llamada de `a`, contesta `respuesta` (nada si no hay) y
  // espera el cierre. La llamada la provoca un paquete hacia `x`.
  Llamada ser_llamado(nexo::Endpoint& ep, std::optional<proto::Bytes> respuesta) {
    auto [tx, rx] = kit::ranura<Llamada>();
    kit::lanzar(rt_.ejecutor(), [](nexo::Endpoint& ep, std::optional<proto::Bytes> respuesta,
                                   kit::RanuraEmisor<Llamada> tx) -> kit::Tarea<void> {
      Llamada l;
      auto i = co_await ep.aceptar();
      if (!i) co_return;
      auto c = i->aceptar();
      if (!c) co_return;
      auto h = co_await c->handshake();
      if (h && respuesta) {
        auto s = co_await c->aceptar_bidi();
        if (s) {
          auto leido = co_await s->recepcion.leer_hasta_el_final(1 << 20);
          if (leido)
            if (auto d = proto::Saludo::decodificar(*leido)) l.saludo = *d;
          auto w = co_await s->envio.escribir_todo(*respuesta);
          if (w) (void)s->envio.terminar();
        }
      }
      // Si el saludo pasó, la conexión sigue: no se espera más que un rato.
      auto cierre = co_await kit::con_plazo(3s, c->cerrada());
      if (cierre && !cierre->cancelada()) l.cierre = **cierre;
      tx.enviar(std::move(l));
    }(ep, std::move(respuesta), std::move(tx)));
    escribir(*a, paquete_v6(ipv6_de(*a), ipv6_de(*x)));
    auto r = rt_.bloquear(kit::con_plazo(20s, rx.recibir()));
    const bool hubo = r && !r->cancelada() && **r;
    EXPECT_TRUE(hubo) << "nadie llamó";
    return hubo ? std::move(***r) : Llamada{};
  }

  Equipo *a = nullptr, *revocado = nullptr, *x = nullptr;
  proto::Firmado cert_revocado;
};

// El grupo que se registra cuando no es el híbrido: su nombre, o su número
// en cuatro cifras hexadecimales cuando no se conoce.
TEST(NombreDelGrupo, ConocidoPorSuNombreYElRestoEnHexadecimal) {
  EXPECT_EQ(enlace::nombre_del_grupo(std::nullopt), "ninguno");
  EXPECT_EQ(enlace::nombre_del_grupo(0x001D), "X25519");
  EXPECT_EQ(enlace::nombre_del_grupo(0x0a0b), "0x0a0b");
  EXPECT_EQ(enlace::nombre_del_grupo(0xfe01), "0xfe01");
  EXPECT_EQ(enlace::nombre_del_grupo(0x0007), "0x0007");
}

TEST_F(Saludo, SinElGrupoHibridoSeCierraConElCodigo1) {
  auto ep = extremo(llaves(20), true);
  cerrada_con(saludar(ep, std::nullopt), 1, "post-cuantico obligatorio");
}

TEST_F(Saludo, UnExtranoUnRevocadoYOtraRedSeRechazan) {
  struct Caso {
    const char* que;
    Llaves llave;
    proto::Bytes saludo;
  };
  const Llaves extrano = llaves(21);
  auto m = red.miembro(extrano, "intruso");
  const auto cert_ajeno = firmar(TipoDeclaracion::miembro, m, llaves(22));  // firmado por quien no manda
  const RedDePrueba otra{llaves(3), identidad::EstadoRed::nuevo(llaves(3).publica).id_red()};
  const std::vector<Caso> casos{
      {"extraño sin cadena", extrano, saludo_de({})},
      {"extraño con un certificado sin autoridad", extrano, saludo_de({cert_ajeno})},
      {"revocado con su certificado", revocado->llaves, saludo_de({cert_revocado})},
      {"otra red", extrano, saludo_de({}, otra.raiz.bytes())},
      {"raíz de 31 bytes", extrano, saludo_de({}, proto::Bytes(31, 1))},
      {"saludo mal codificado", extrano, proto::Bytes{0xFF, 0xFF, 0xFF}},
      {"saludo de más de 64 KiB", extrano, proto::Bytes(65537, 0)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    auto ep = extremo(c.llave);
    cerrada_con(saludar(ep, c.saludo), 2, "no es miembro");
  }
  EXPECT_FALSE(a->ctx->almacen->es_miembro_vigente(extrano.publica));
  std::lock_guard cerrojo(a->ctx->enlaces.m);
  EXPECT_EQ(a->ctx->enlaces.tabla.equipos.count(extrano.publica), 0u);
}

TEST_F(Saludo, QuienNoSaludaSeCierraTrasElPlazo) {
  auto ep = extremo(llaves(23));
  const auto antes = std::chrono::steady_clock::now();
  // Conecta y no abre ningún stream.
  cerrada_con(saludar(ep, std::nullopt), 2, "no es miembro");
  EXPECT_GE(std::chrono::steady_clock::now() - antes, 900ms);
}

TEST_F(Saludo, UnMiembroNuevoDeUnDelegadoEntraConLoQueTrae) {
  const Llaves ana = llaves(2);
  auto& d = nuevo(24, "portatil", ip(10, 8, 0, 9));
  const auto delegacion = firmar(TipoDeclaracion::admin, red.admin(ana), red.raiz);
  const auto cert = certificado(d, ana);
  ASSERT_FALSE(a->ctx->almacen->es_miembro_vigente(d.id()));
  auto ep = extremo(d.llaves);
  const auto r = saludar(ep, saludo_de({cert, delegacion}));
  ASSERT_TRUE(r.saludo) << r.cierre.texto();
  EXPECT_EQ(r.saludo->raiz, red.raiz.bytes());
  EXPECT_EQ(r.saludo->conexion, 0u) << "quien acepta no numera";
  ASSERT_EQ(r.saludo->cadena.size(), 1u);
  EXPECT_EQ(r.saludo->cadena[0], certificado(*a));
  EXPECT_EQ(r.saludo->epoca, a->ctx->almacen->epoca());
  EXPECT_TRUE(a->ctx->almacen->es_miembro_vigente(d.id())) << "lo que traía se aplicó al estado";
  std::lock_guard cerrojo(a->ctx->enlaces.m);
  EXPECT_EQ(a->ctx->enlaces.tabla.equipos.count(d.id()), 1u) << "y la tabla se renovó";
}

TEST_F(Saludo, UnCertificadoParaOtroEquipoNoCuentaEnElEstadoDePrueba) {
  // El extraño trae el certificado válido de otro equipo: no le sirve.
  auto& d = nuevo(25, "otro", ip(10, 8, 0, 10));
  auto ep = extremo(llaves(26));
  cerrada_con(saludar(ep, saludo_de({certificado(d)})), 2, "no es miembro");
  EXPECT_FALSE(a->ctx->almacen->es_miembro_vigente(d.id())) << "nada de un rechazado se aplica";
}

TEST_F(Saludo, ElEstadoDePruebaMiraSoloLasPrimeras64Declaraciones) {
  // Las de otros tipos cuentan para el tope; un certificado de otro equipo no.
  auto& otro = nuevo(28, "ajeno", ip(10, 8, 0, 12));
  struct Caso {
    std::size_t relleno;  // declaraciones antes del certificado del que saluda
    bool ajenos;          // el relleno son certificados de otro equipo
    bool pasa;
  };
  std::uint16_t n = 90;
  for (const auto& c : {Caso{63, false, true}, Caso{64, false, false}, Caso{99, true, true}}) {
    SCOPED_TRACE(c.relleno);
    const std::uint16_t k = n++;
    auto& d = nuevo(k, "cien" + std::to_string(k), ip(10, 8, 0, static_cast<std::uint8_t>(k)));
    std::vector<proto::Firmado> cadena(c.relleno, c.ajenos ? certificado(otro) : red.doc());
    cadena.push_back(certificado(d));
    auto ep = extremo(d.llaves);
    const auto r = saludar(ep, saludo_de(cadena));
    EXPECT_EQ(r.saludo.has_value(), c.pasa) << r.cierre.texto();
    EXPECT_EQ(a->ctx->almacen->es_miembro_vigente(d.id()), c.pasa);
  }
}

TEST_F(Saludo, DeUnMiembroSoloPasaLoQueSaleDeSuDireccionYVaALaNuestra) {
  // Un extremo desnudo que saluda como `x` y después escribe datagramas a mano.
  auto ep = extremo(x->llaves);
  const auto x6 = ipv6_de(*x), a6 = ipv6_de(*a), otro6 = ipv6_de(*revocado);
  std::vector<Paquete> falsos;
  for (int i = 0; i < 500; ++i) {
    falsos.push_back(paquete_v6(otro6, a6, 100, 17, static_cast<std::uint8_t>(i)));  // origen ajeno
    falsos.push_back(paquete_v6(x6, otro6, 100, 17, static_cast<std::uint8_t>(i)));  // destino ajeno
  }
  const auto bueno = paquete_v6(x6, a6, 100, 17, 0x77);
  auto r = rt_.bloquear(kit::con_plazo(20s, [](nexo::Endpoint& ep, Equipo& a, std::vector<nexo::Direccion> pistas,
                                                proto::Bytes saludo, std::vector<Paquete> falsos,
                                                Paquete bueno) -> kit::Tarea<Hecho> {
    TAVRO_CO_PROBAR(auto c, co_await ep.conectar(a.id(), std::move(pistas)));
    TAVRO_CO_PROBAR(auto s, co_await c.abrir_bidi());
    TAVRO_CO_COMPROBAR(co_await s.envio.escribir_todo(saludo));
    TAVRO_CO_COMPROBAR(s.envio.terminar());
    TAVRO_CO_PROBAR(auto respuesta, co_await s.recepcion.leer_hasta_el_final(1 << 20));
    if (respuesta.empty()) co_return Error::mensaje("sin saludo de vuelta");
    for (std::size_t i = 0; i < falsos.size(); ++i) {
      (void)c.enviar_datagrama(falsos[i]);
      if (i % 100 == 99) (void)co_await kit::dormir(5ms);  // sin llenar la cola del transporte
    }
    (void)co_await kit::dormir(20ms);
    TAVRO_CO_COMPROBAR(c.enviar_datagrama(bueno));
    (void)co_await kit::dormir(500ms);  // la conexión sigue viva mientras llega
    co_return Hecho{};
  }(ep, *a, en_loopback(*a), saludo_de({certificado(*x)}), std::move(falsos), bueno)));
  ASSERT_TRUE(r && r->ok()) << (r ? r->error().texto() : "tiempo agotado");
  std::vector<Paquete> otros;
  EXPECT_TRUE(llega(*a, bueno, &otros));
  EXPECT_TRUE(otros.empty()) << otros.size() << " paquetes con origen o destino ajenos llegaron";
}

TEST_F(Saludo, TreintaYDosSaludosALaVezYElSiguienteSeRechaza) {
  tiempos.plazo_saludo = 20s;
  // Otro proceso con plazos largos para que los saludos mudos retengan su permiso.
  auto& b = nuevo(30, "servidor", ip(10, 8, 0, 30));
  arrancar(b, estado({certificado(b)}));
  std::vector<nexo::Endpoint> extremos;
  std::vector<nexo::Conexion> mudas;
  for (int i = 0; i < 33; ++i) {
    extremos.push_back(extremo(llaves(static_cast<std::uint16_t>(40 + i))));
    auto c = rt_.bloquear(kit::con_plazo(20s, extremos.back().conectar(b.id(), en_loopback(b))));
    ASSERT_TRUE(c);
    if (i < 32) {
      ASSERT_TRUE(c->ok()) << c->error().texto();
      mudas.push_back(std::move(**c));
      ASSERT_TRUE(esperar([&] { return b.ctx->saludos.libres() == static_cast<std::size_t>(31 - i); }));
    } else {
      EXPECT_FALSE(c->ok()) << "el intento 33 tenía que rechazarse en el transporte";
    }
  }
  EXPECT_EQ(b.ctx->saludos.libres(), 0u);
  // Al cerrarse uno, su permiso vuelve y el siguiente entra.
  mudas.front().cerrar(0, "");
  ASSERT_TRUE(esperar([&] { return b.ctx->saludos.libres() == 1; }));
  auto otro = extremo(llaves(80));
  auto c = rt_.bloquear(kit::con_plazo(20s, otro.conectar(b.id(), en_loopback(b))));
  ASSERT_TRUE(c && c->ok());
}

TEST_F(Saludo, AlLlamarSinElGrupoHibridoSeCierraConElCodigo1) {
  auto ep = extremo(x->llaves, true, x->puerto);
  const auto l = ser_llamado(ep, proto::Bytes{});
  EXPECT_FALSE(l.saludo) << "no se manda el saludo sin el grupo híbrido";
  EXPECT_EQ(l.cierre.codigo, 1u) << l.cierre.texto();
  EXPECT_EQ(l.cierre.motivo, "post-cuantico obligatorio");
}

TEST_F(Saludo, AlLlamarAOtraRedSeCierraConElCodigo4) {
  auto ep = extremo(x->llaves, false, x->puerto);
  const RedDePrueba otra{llaves(3), identidad::EstadoRed::nuevo(llaves(3).publica).id_red()};
  const auto l = ser_llamado(ep, saludo_de({certificado(*x)}, otra.raiz.bytes()));
  ASSERT_TRUE(l.saludo);
  EXPECT_EQ(l.saludo->conexion, 1u) << "la primera llamada del proceso es la 1";
  EXPECT_EQ(l.saludo->cadena, std::vector<proto::Firmado>{certificado(*a)});
  EXPECT_EQ(l.cierre.codigo, 4u) << l.cierre.texto();
  EXPECT_EQ(l.cierre.motivo, "saludo");
}

TEST_F(Saludo, AlLlamarUnCertificadoMasNuevoDelOtroSeAplica) {
  auto ep = extremo(x->llaves, false, x->puerto);
  auto m = red.miembro(x->llaves, "raro", 2);
  m.ipv4 = x->ipv4;
  m.nombre = "renovado";
  const auto nuevo_cert = firmar(TipoDeclaracion::miembro, m, red.raiz);
  (void)ser_llamado(ep, saludo_de({nuevo_cert}));
  const auto nombre = a->ctx->almacen->con_estado(
      [&](const identidad::EstadoRed& e) { return e.miembros().at(x->id()).nombre; });
  EXPECT_EQ(nombre, "renovado");
  const auto zona = a->ctx->zona_actual();
  EXPECT_TRUE(zona->buscar(*dns::nombre_de_texto("renovado.casa.internal")))
      << "la tabla (y la zona) se renovaron";
}

}  // namespace
}  // namespace tavro::red
